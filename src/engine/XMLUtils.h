#pragma once
// The XML tools moved to the platform layer; this header keeps older includes working.
#include "platform/xml/XMLUtils.h"
