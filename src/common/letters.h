// Option letters of the dense kernels.
//
// A letter reaches a kernel either as a one-character text (only the first
// character is read) or as a character value.  An unrecognised letter
// selects the second of a routine's two choices; nothing is rejected, so a
// test is always "is it the first choice".  The library's own routines are
// called and tested with these names; the letters handed to the BLAS are
// written as character literals, as its reference interface spells them.
#pragma once

namespace rs {

inline constexpr char kJobValues = 'N';    // values only
inline constexpr char kJobVectors = 'V';   // vectors
inline constexpr char kJobAll = 'A';       // all vectors
inline constexpr char kJobIdentity = 'I';  // vectors from the identity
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
inline constexpr char kColumnwise = 'C';    // reflectors stored in columns
inline constexpr char kRowwise = 'R';       // reflectors stored in rows
inline constexpr char kRangeAll = 'A';      // every eigenvalue
inline constexpr char kRangeValues = 'V';   // eigenvalues in a half-open interval
inline constexpr char kRangeIndices = 'I';  // eigenvalues il..iu in ascending order
inline constexpr char kRangeLargest = 'L';  // the eigenvalues of largest magnitude
inline constexpr char kOrderByBlock = 'B';  // eigenvalues grouped by tridiagonal block
inline constexpr char kOrderEntire = 'E';   // eigenvalues of the entire matrix ascending

// The sides as one-character texts, for the kernels that take their letter
// as text.
inline constexpr char kLeftText[] = "L";
inline constexpr char kRightText[] = "R";

// First character of a one-character option text.
inline char letter_of(const char* text) { return text != nullptr ? text[0] : '\0'; }

}  // namespace rs
