#pragma once
// The whole message layer: handles, registered messages, WM_COPYDATA, clipboard.
#include "CopyData.h"
#include "IpcTypes.h"
#include "Session.h"
#include "Window.h"
