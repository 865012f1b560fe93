/*
 * Reads a text file into a row-major matrix and stops at the first fault. read_matrix_file
 * collects one line at a time, parse_line turns it into numbers, and the row is appended once its
 * length agrees with the first row's. At both levels an empty string means success and any other
 * string is the message to show. The result is reset on entry and grows row by row, so after a
 * refusal it may hold the rows read before the fault.
 */
#include "matrix_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rshost {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string at_line(const std::string& path, long line, const std::string& reason) {
  return path + ":" + std::to_string(line) + ": " + reason;
}

// Splits one line into numbers; an empty string, or the reason the line is
// refused.
std::string parse_line(const std::string& path, long line_number, const std::string& line,
                       std::vector<double>* numbers) {
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && is_blank(line[k])) ++k;
    if (k == line.size()) break;
    size_t end = k;
    while (end < line.size() && !is_blank(line[end])) ++end;
    const std::string word = line.substr(k, end - k);
    const std::string column = " (number " + std::to_string(numbers->size() + 1) + " of the row)";
    char* stop = nullptr;
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    const double x = std::strtod(word.c_str(), &stop);
    // The whole word must be used up: "1.5x" stops at the x and is refused.
    if (stop != word.c_str() + word.size()) {
      return at_line(
          path, line_number,
          "\"" + word + "\" is not a number" + column + "; numbers are separated by blanks");
    }
    // ERANGE can also report underflow, so the infinity test refuses 1e999 but lets 1e-999 through
    // as zero or a tiny number.
    if (errno == ERANGE && std::isinf(x)) {
      return at_line(path, line_number,
                     "\"" + word + "\" is beyond the range of a double" + column);
    }
    numbers->push_back(x);
    k = end;
  }
  return "";
}

}  // namespace

std::string read_matrix_file(const std::string& path, MatrixFile* matrix) {
  *matrix = MatrixFile{};
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!file) return "cannot open " + path + ": " + std::strerror(errno);

  std::string line;
  std::vector<double> row;
  long line_number = 0;
  long first_row_line = 0;
  for (;;) {
    line.clear();
    int c = 0;
    while ((c = std::fgetc(file.get())) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && std::ferror(file.get())) {
      return "cannot read " + path + ": " + std::strerror(errno);
    }
    // A last line without a newline is not empty here, so it is still parsed.
    if (c == EOF && line.empty()) break;
    // Blank lines are counted too, so messages give the line's real position in the file.
    ++line_number;
    row.clear();
    const std::string refused = parse_line(path, line_number, line, &row);
    if (!refused.empty()) return refused;
    if (row.empty()) continue;
    const int length = static_cast<int>(row.size());
    if (matrix->rows == 0) {
      matrix->cols = length;
      first_row_line = line_number;
    } else if (length != matrix->cols) {
      return at_line(path, line_number,
                     "row " + std::to_string(matrix->rows + 1) + " has " + std::to_string(length) +
                         " numbers, the first row (line " + std::to_string(first_row_line) +
                         ") has " + std::to_string(matrix->cols));
    }
    matrix->values.insert(matrix->values.end(), row.begin(), row.end());
    ++matrix->rows;
  }
  if (matrix->rows == 0) return path + ": no numbers: the file holds no matrix";
  return "";
}

}  // namespace rshost
