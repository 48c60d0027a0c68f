#pragma once
// The host's conversation with a browser: messages are read one after
// another and each is answered, until the input ends.
//
// A message that is not a valid request gets an error answer and the next
// one is read. A length over the limit, a message cut short or a failed read
// get an error answer and end the conversation: the framing cannot be
// trusted after them.

#include "tools/ietotvx/native_messaging.h"

namespace tvx::host {

// Gives 0 when the input ended between messages, 1 when the conversation
// ended on a broken frame or a failed write.
int runHostSession(const ReadBytes& read, const WriteBytes& write);

} // namespace tvx::host
