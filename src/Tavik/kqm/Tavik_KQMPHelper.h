#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace antlr4 {
class Token;
}

namespace Tavik {
class KQMBuilderPart;
class KQMParseReport;
} // namespace Tavik

namespace Tavik::KQMP {

// Places KQM errors in the parse report and writes the message pieces that
// the checkers share. Token lines count over the assembled text from 1 and
// token columns from 0; report entries count lines within their part and
// columns from 1.
class Helper {
public:
  Helper() = delete;

  // One entry at the token: the part's name, the token's line within the part,
  // its column + 1, the message.
  static void error(const std::shared_ptr<KQMParseReport> &report,
                    const std::shared_ptr<KQMBuilderPart> &part, const antlr4::Token *token,
                    std::string message);
  // One entry at a line of the assembled text and a 0-based column.
  static void error(const std::shared_ptr<KQMParseReport> &report,
                    const std::shared_ptr<KQMBuilderPart> &part, uint64_t line, uint64_t column,
                    std::string message);

  // " at " part ":" line ":" column "." : the place of an earlier definition.
  static std::ostream &at(std::ostream &out, const std::shared_ptr<KQMBuilderPart> &part,
                          const antlr4::Token *token);
  static std::ostream &type(std::ostream &out, const std::string &s);
  static std::ostream &typeParameter(std::ostream &out, const std::string &p, const std::string &t,
                                     const std::string &d);
  static std::ostream &isUnknown(std::ostream &out);
  static std::ostream &isAmbigous(std::ostream &out, const std::vector<std::string> &candidates);
  static std::ostream &isNot(std::ostream &out, const std::string &s);
  static std::ostream &mustBeNumeric(std::ostream &out);
  static std::ostream &mustBeAbstraction(std::ostream &out);
  static std::ostream &notInitaliziable(std::ostream &out, const std::string &s);
  static std::ostream &useReservedIdentifier(std::ostream &out);
  static std::ostream &isRecursiveWith(std::ostream &out, const std::string &s);
};

} // namespace Tavik::KQMP
