#pragma once
// The values the settings record stores in MoveMode and ShowUnit, which are
// also the item indexes of the settings dialog's "Cvidmove" and "kod_sl".
// The record keeps them as plain numbers: a value outside these is read as
// it stands (nothing moves, no portion completes), never corrected.

namespace tvx {

// Unscoped over int so that a record value compares and switches against
// them directly.
enum MovementMode : int {
    MoveStaticPage = -1,  // not stored: the page drawn for a text shown as a whole
    MovePortions = 0,     // portion after portion in the centre
    MoveRisingLines = 1,  // lines moving up
    MoveFallingLines = 2, // lines moving down
    MovePageLines = 3,    // pages of lines, one after another
    MoveWordRow = 4,      // a running row of words
    MoveTicker = 5,       // a running line of characters
};

// The portion of MovePortions.
enum DisplayUnit : int {
    UnitOneWord = 0,
    UnitTwoWords = 1,
    UnitThreeWords = 2,
    UnitPhrasePart = 3, // up to a word with one of ; , ? ! .
    UnitSentence = 4,   // up to a word with one of ? ! .
    UnitPageWords = 5,  // PageSize words
    UnitPageChars = 6,  // PageSize characters, at a word's end
};

inline constexpr bool isDisplayUnit(int unit) {
    return unit >= UnitOneWord && unit <= UnitPageChars;
}

} // namespace tvx
