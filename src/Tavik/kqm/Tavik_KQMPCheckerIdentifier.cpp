/*
 * Reports names that a schema may not introduce: each check walks parsed definitions, tests the
 * text of a name and places an error at its token. Two checks work on the definitions given to
 * their constructor and share one walk over seven kinds of definition; the other two are Checkers
 * that go through the function pools. None of them stops at its first error, so a single call can
 * report several names.
 */
#include "Tavik_KQMPCheckerIdentifier.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"

#include <functional>
#include <sstream>

namespace Tavik::KQMP {

namespace {
// The name tokens of the seven kinds of definition, in checking order.
void eachDefinitionName(const Definitions &d, const std::function<void(const antlr4::Token *)> &visit) {
  for (const auto &n : d.nameSpaces) {
    visit(n->identifierToken);
  }
  for (const auto &n : d.concepts) {
    visit(n->identifierToken);
  }
  for (const auto &n : d.clubs) {
    visit(n->identifierToken);
  }
  for (const auto &n : d.enumerations) {
    visit(n->identifierToken);
  }
  for (const auto &n : d.structures) {
    visit(n->identifierToken);
  }
  for (const auto &n : d.functionPools) {
    visit(n->identifierToken);
  }
  for (const auto &n : d.attachmentFunctionPools) {
    visit(n->identifierToken);
  }
}
} // namespace

void CheckerDefinitionIdentifier::check(const std::shared_ptr<KQMParseReport> &report) {
  const auto visit = [&](const antlr4::Token *token) {
    const std::string name = tokenText(token);
    if (StringHelper::isExplicitTypeIdentifier(name)) {
      placeError(*_builder, report, token,
                 "a type reference " + name + " is used as an identifier" + placeOf(*_builder, token));
    }
  };
  // The shared walk leaves attachments out, so they get a loop of their own below with the same
  // test.
  eachDefinitionName(*_definitions, visit);
  // An attachment's name is no type name, yet the registry refuses a
  // qualified one too: refused here, where the source still tells its place.
  for (const auto &n : _definitions->attachments) {
    visit(n->identifierToken);
  }
}

void CheckerIdentifierReserved::check(const std::shared_ptr<KQMParseReport> &report) {
  // Attachments are not visited here, so their names are not held against the C++ words. A kind
  // added to eachDefinitionName comes under this check and the qualified-name check at once.
  eachDefinitionName(*_definitions, [&](const antlr4::Token *token) {
    const std::string name = tokenText(token);
    if (Lexicon::isCppReserved(name)) {
      placeError(*_builder, report, token, name + " is an identifier reserved by tavik.");
    }
  });
}

void CheckerFunctionNameReserved::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &pool : definitions().functionPools) {
    for (const auto &function : pool->functions) {
      if (Lexicon::isReserved(function->identifier())) {
        std::ostringstream message;
        // The argument is evaluated before the call, so the subject of the sentence is already in
        // the stream when the helper receives it.
        Helper::useReservedIdentifier(message << "The function " << function->identifier());
        placeError(*_builder, report, function->identifierToken, message.str());
      }
    }
  }
}

void CheckerFunctionParameterReserved::check(const std::shared_ptr<KQMParseReport> &report) {
  // Attachment function pools are not walked here, nor in the function name check above.
  for (const auto &pool : definitions().functionPools) {
    for (const auto &function : pool->functions) {
      for (const auto &parameter : function->parameters) {
        if (Lexicon::isCppReserved(parameter->identifier())) {
          std::ostringstream message;
          Helper::useReservedIdentifier(message << "The function parameter " << parameter->identifier());
          placeError(*_builder, report, parameter->identifierToken, message.str());
        }
      }
    }
  }
}

} // namespace Tavik::KQMP
