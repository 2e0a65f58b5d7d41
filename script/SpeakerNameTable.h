#pragma once

#include <QString>

// The name shown on the name plate for a speaker code of command 0x3D.
QString speakerName(int code);
