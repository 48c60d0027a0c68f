#pragma once
// What the reading panel asks of a keep-awake request: made while reading
// runs, withdrawn when it stops. PowerRequest is the desktop's; a program
// without a desktop (tvxtool) gives none, and links no bus library.

namespace tvx {

class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    // Makes the request; nothing when it is already made.
    virtual void make() = 0;
    // Withdraws it; nothing when none is made.
    virtual void withdraw() = 0;
};

} // namespace tvx
