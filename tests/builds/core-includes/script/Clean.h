#pragma once

// The check's fixture: a model header that includes only its own folder and the toolkit.
#include "script/Other.h"
#include <QString>
