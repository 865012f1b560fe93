// Strict reading of a dense matrix from a text file, for the demo host.
#pragma once

#include <string>
#include <vector>

namespace rshost {

struct MatrixFile {
  int rows = 0;
  int cols = 0;
  std::vector<double> values;  // row-major, rows * cols
};

// read_matrix_file: reads the matrix at path: one row per line, its
// numbers separated by blanks or tabs, every row as long as the first;
// lines holding only blanks are skipped.  Returns an empty string with
// *matrix filled, or the reason the file is refused, naming the file and,
// where one is at fault, the line: a file that cannot be opened or read, a
// file without numbers, a word that is not a number (or overflows a
// double), a row whose length differs from the first row's.
std::string read_matrix_file(const std::string& path, MatrixFile* matrix);

}  // namespace rshost
