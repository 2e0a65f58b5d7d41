#pragma once

#include <QString>

// The text of the form's closing label, as the form sets it up.
QString formClosingText();
