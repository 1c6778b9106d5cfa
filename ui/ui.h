// Our class library over Win32, all of it.
#pragma once

#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/message_map.h"
#include "ui/string.h"
#include "ui/win_app.h"
#include "ui/window.h"
