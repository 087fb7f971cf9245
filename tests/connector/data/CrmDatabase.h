#pragma once
// The CRM database fixture is shared by several test areas.
#include "support/CrmDatabase.h"
