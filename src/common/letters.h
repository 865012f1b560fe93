// Option letters of the dense kernels.
//
// A letter reaches a kernel either as a one-character text (only the first
// character is read) or as a character value.  An unrecognised letter
// selects the second of a routine's two choices; nothing is rejected, so a
// test is always "is it the first choice".
#pragma once

namespace rs {

inline constexpr char kJobValues = 'N';     // values only
inline constexpr char kJobVectors = 'V';    // vectors
inline constexpr char kJobAll = 'A';        // all vectors
inline constexpr char kJobIdentity = 'I';   // vectors from the identity
inline constexpr char kUpper = 'U';
inline constexpr char kLower = 'L';
inline constexpr char kLeft = 'L';
inline constexpr char kRight = 'R';
inline constexpr char kNoTrans = 'N';
inline constexpr char kTrans = 'T';
inline constexpr char kForward = 'F';
inline constexpr char kBackward = 'B';
inline constexpr char kFactorQ = 'Q';
inline constexpr char kFactorP = 'P';

// First character of a one-character option text.
inline char letter_of(const char* text) { return text != nullptr ? text[0] : '\0'; }

}  // namespace rs
