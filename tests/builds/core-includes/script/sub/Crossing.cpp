// The check's fixture: a relative include of a parser header, which the check must catch.
#include "../../parser/ByteReader.h"
