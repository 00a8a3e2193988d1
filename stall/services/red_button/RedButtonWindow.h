#pragma once

#include "platform/message_window/MessageWindow.h"

#include <cstdint>

class CRedButtonProvider;

// The hidden window "RED_BUTTON_Window" the button libraries report to. It is made on the main thread before
// the program's entry runs, so the main thread's pump delivers its messages. Every message goes to the
// registered provider; with none registered it is answered 0.
constexpr uint32_t kRedButtonMessage = 0x8004;

MessageWindowId GetRedButtonWindow();

void RegisterRedButtonProvider(CRedButtonProvider* provider);
// When it returns, the window no longer calls that provider and no call into it is still running, so the
// provider may be deleted. Nothing happens when another provider is registered.
void UnregisterRedButtonProvider(CRedButtonProvider* provider);
