/*
 * Turns token positions into parse report entries and writes the fragments from which error
 * messages are put together. The error() overload for tokens ends in the one for line and column,
 * which alone shifts the position, so callers pass raw positions. The message functions return the
 * stream they were given, so one can be nested in the next: type() opens a sentence and a piece
 * such as isUnknown() closes it.
 */
#include "Tavik_KQMPHelper.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_StringHelper.h"

#include <Token.h>

namespace Tavik::KQMP {

namespace {
uint64_t lineOf(const antlr4::Token *token) { return token->getLine(); }
uint64_t columnOf(const antlr4::Token *token) { return token->getCharPositionInLine(); }
} // namespace

// Part and token are dereferenced without a test, so both must be set; ErrorListener checks them
// before it calls.
void Helper::error(const std::shared_ptr<KQMParseReport> &report, const std::shared_ptr<KQMBuilderPart> &part,
                   const antlr4::Token *token, std::string message) {
  error(report, part, lineOf(token), columnOf(token), std::move(message));
}

void Helper::error(const std::shared_ptr<KQMParseReport> &report, const std::shared_ptr<KQMBuilderPart> &part,
                   uint64_t line, uint64_t column, std::string message) {
  // A 0-based column 4 is filed as 5; a column that already counts from 1 would end up one too far
  // right.
  report->add(part->source, part->lineInRange(line), column + 1, std::move(message));
}

std::ostream &Helper::at(std::ostream &out, const std::shared_ptr<KQMBuilderPart> &part,
                         const antlr4::Token *token) {
  // Shifts line and column just as error() does, so the place printed agrees with an entry filed
  // for the same token.
  return out << " at " << part->source << ":" << part->lineInRange(lineOf(token)) << ":"
             << columnOf(token) + 1 << ".";
}

std::ostream &Helper::type(std::ostream &out, const std::string &s) { return out << "The type " << s; }

std::ostream &Helper::typeParameter(std::ostream &out, const std::string &p, const std::string &t,
                                    const std::string &d) {
  // K, int64 and f give "The type K=int64 in f", without a full stop, so a closing piece has to
  // follow.
  return out << "The type " << p << "=" << t << " in " << d;
}

std::ostream &Helper::isUnknown(std::ostream &out) { return out << " is unknown."; }

std::ostream &Helper::isAmbigous(std::ostream &out, const std::vector<std::string> &candidates) {
  return out << " is ambigous, candidates are " << StringHelper::join(candidates, ", ") << ".";
}

std::ostream &Helper::isNot(std::ostream &out, const std::string &s) {
  return out << " is not a " << s << ".";
}

std::ostream &Helper::mustBeNumeric(std::ostream &out) { return out << " must be a numeric type."; }

std::ostream &Helper::mustBeAbstraction(std::ostream &out) {
  return out << " must be a concept, a club or any_concept.";
}

std::ostream &Helper::notInitaliziable(std::ostream &out, const std::string &s) {
  return out << "The type " << s << " cannot be initialized.";
}

std::ostream &Helper::useReservedIdentifier(std::ostream &out) {
  return out << " uses a reserved identifier by tavik.";
}

std::ostream &Helper::isRecursiveWith(std::ostream &out, const std::string &s) {
  return out << " is recursive with " << s << ".";
}

} // namespace Tavik::KQMP
