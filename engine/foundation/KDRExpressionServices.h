// What the lower layers of the engine (schema definitions, cursors, table core,
// scan conditions) call in the expression layer, declared here so that those
// layers build and run before the expression layer exists:
//  - TKDRBaseExpression: the operations of an expression object (one parsed
//    expression tree with an optional root node) that the lower layers use;
//    the expression layer's TKDRExpression implements it;
//  - TKDRExpressionServices: the routines of the expression layer's unit
//    (creating an empty expression, telling a computed DEFAULT value), which the
//    expression layer registers at start-up, with the SQL lexer's reserved-word
//    test that the table component's SQL script uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kdr {

class TKDRVariant;
class TKDRCursor;
class TKDRAO;        // a relational operator of a query
class TKDRExprNode;  // a node of an expression tree
class TKDRIndexDefs;
class TKDRIndexDef;
class TKDRScanSearchCondition;
class TKDRScanSearchConditionArray;

class TKDRBaseExpression {
public:
  virtual ~TKDRBaseExpression();

  // Parses DefaultValue as one value expression (a constant or a function such as
  // the current date) into the tree; true when the text was exactly one command and
  // nothing followed the expression; a parse failure gives false instead of raising.
  virtual bool ParseForDefaultValueExpression(const std::u16string& DefaultValue) = 0;

  // Evaluates the tree; the value belongs to the expression; nil when the expression
  // has no root node. With TrueFalseNullLogic false a null result becomes false.
  virtual TKDRVariant* GetValue(bool TrueFalseNullLogic) = 0;

  // Binds the field references to the cursor's fields (and to an outer query's
  // fields) and prepares the tree; nothing for an empty expression.
  virtual void AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) = 0;

  // Binds every field reference to Buffer, so that the next evaluation reads that
  // record; nothing for an expression without a root node.
  virtual void AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) = 0;

  // Evaluates the tree on the bound buffer as a boolean; an evaluation that yields
  // no value raises 30110 "Value is Null".
  virtual bool GetResult() = 0;

  // True without a root node, or when the root is an AND or OR node without children.
  virtual bool IsEmpty() const = 0;

  // Appends to ScanConditions the index conditions derived from comparisons of
  // indexed fields with values, for the indexes of IndexDefs the session may use;
  // each is marked CreatedFromExpression and records this expression and the node
  // it came from in ParentExpressions and ParentExpressionNodes.
  virtual void CreateIndexScanConditions(const TKDRIndexDefs* IndexDefs, TKDRScanSearchConditionArray& ScanConditions,
                                         int32_t SessionID) = 0;

  // Tries to extend the condition's key by the next column of the index from a
  // part of the expression; true when it did.
  virtual bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition& ScanCondition, const TKDRIndexDef* IndexDef) = 0;

  // For each of the two chosen conditions (numbers 0 to 255 count) and each of its
  // parent entries naming this expression, removes the recorded node from the tree
  // (a root node leaves the expression empty); the node is not freed.
  virtual void RemoveExtractedNodes(TKDRScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                                    int32_t ScanEndConditionNo) = 0;

  // Appends Node to the root node's children, or makes it the root of an empty expression.
  virtual void AddNode(TKDRExprNode* Node) = 0;
};

// The routines of the expression layer's unit that the lower layers call.
struct TKDRExpressionServices {
  // TKDRExpression.Create: an empty expression (no root node), owned by the caller.
  std::function<std::unique_ptr<TKDRBaseExpression>()> CreateExpression;
  // IsComputedDefaultValue: whether a field's default value is computed (a string
  // default whose text parses as a value expression that is not made of field
  // references and whose value's text differs from the default's text).
  std::function<bool(const TKDRVariant& Value)> IsComputedDefaultValue;
  // Whether Word, letter case aside, is a reserved word of the SQL lexer.
  std::function<bool(std::string_view Word)> IsSQLReservedWord;
};

// Installs the expression layer's routines; called once at start-up, before any
// engine work. Registering again replaces them (tests install stand-ins).
void KDRRegisterExpressionServices(TKDRExpressionServices Services);

// Whether an expression layer has been registered.
bool KDRHasExpressionServices();

// A new empty expression of the registered expression layer. Without one there is
// nothing to create and plat::Exception is raised.
std::unique_ptr<TKDRBaseExpression> KDRCreateExpression();

// The registered IsComputedDefaultValue. Without an expression layer no text can
// parse as an expression, so no default is computed: the answer is false.
bool IsComputedDefaultValue(const TKDRVariant& Value);

// The registered reserved-word test. Without an expression layer there is no
// word list to answer from, and plat::Exception is raised.
bool KDRIsSQLReservedWord(std::string_view Word);

}  // namespace kdr
