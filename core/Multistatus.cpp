#include "CalDAV.h"
