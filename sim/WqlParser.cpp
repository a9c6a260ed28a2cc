// Parsing WQL text into a WqlQuery.
#include "sim/WqlParser.h"

#include "platform/wmi/Error.h"
#include "sim/NoCase.h"
#include "sim/WqlLexer.h"

namespace sim {

namespace {

[[noreturn]] void ThrowInvalidQuery() {
    throw wmi::Error(wmi::kInvalidQuery);
}

WqlOperator OperatorOf(std::string_view text) {
    if (text == "=")
        return WqlOperator::Equal;
    if (text == "<>" || text == "!=")
        return WqlOperator::NotEqual;
    if (text == "<")
        return WqlOperator::Less;
    if (text == ">")
        return WqlOperator::Greater;
    if (text == "<=")
        return WqlOperator::LessOrEqual;
    return WqlOperator::GreaterOrEqual;
}

// The operator with its sides swapped: 5 < X is X > 5.
WqlOperator Turned(WqlOperator op) {
    switch (op) {
    case WqlOperator::Less:
        return WqlOperator::Greater;
    case WqlOperator::Greater:
        return WqlOperator::Less;
    case WqlOperator::LessOrEqual:
        return WqlOperator::GreaterOrEqual;
    case WqlOperator::GreaterOrEqual:
        return WqlOperator::LessOrEqual;
    default:
        return op;
    }
}

class Parser {
public:
    explicit Parser(std::string_view query) : tokens_(TokenizeWql(query)) {}

    WqlQuery Query() {
        WqlQuery query;
        if (AcceptKeyword("SELECT"))
            query = Select();
        else if (AcceptKeyword("ASSOCIATORS"))
            query = Associators();
        else if (AcceptKeyword("REFERENCES"))
            query = References();
        else
            ThrowInvalidQuery();
        Expect(WqlToken::Kind::End);
        return query;
    }

private:
    const WqlToken& Peek() const { return tokens_[position_]; }
    const WqlToken& Next() {
        return tokens_[position_ < tokens_.size() - 1 ? position_++ : position_];
    }

    bool IsKeyword(std::string_view keyword) const {
        return Peek().Type == WqlToken::Kind::Name && EqualsNoCase(Peek().Text, keyword);
    }
    bool AcceptKeyword(std::string_view keyword) {
        if (!IsKeyword(keyword))
            return false;
        Next();
        return true;
    }
    void ExpectKeyword(std::string_view keyword) {
        if (!AcceptKeyword(keyword))
            ThrowInvalidQuery();
    }
    bool Accept(WqlToken::Kind kind) {
        if (Peek().Type != kind)
            return false;
        Next();
        return true;
    }
    const WqlToken& Expect(WqlToken::Kind kind) {
        if (Peek().Type != kind)
            ThrowInvalidQuery();
        return Next();
    }
    // A property or class name: a name that is not a word of the grammar.
    std::string Name() {
        static constexpr std::string_view kReserved[] = {"SELECT", "FROM", "WHERE", "AND",
                                                         "OR",     "NOT",  "IS",    "NULL",
                                                         "LIKE",   "ISA",  "TRUE",  "FALSE"};
        for (const std::string_view word : kReserved)
            if (IsKeyword(word))
                ThrowInvalidQuery();
        return Expect(WqlToken::Kind::Name).Text;
    }

    WqlSelect Select() {
        WqlSelect select;
        if (!Accept(WqlToken::Kind::Star)) {
            do
                select.Properties.push_back(Name());
            while (Accept(WqlToken::Kind::Comma));
        }
        ExpectKeyword("FROM");
        select.ClassName = Name();
        if (AcceptKeyword("WHERE")) {
            select.HasWhere = true;
            select.Where = Or();
        }
        return select;
    }

    WqlCondition Or() { return Chain(WqlCondition::Kind::Or, "OR"); }
    WqlCondition And() { return Chain(WqlCondition::Kind::And, "AND"); }

    // Operands joined by one operator form one node, so that a long chain adds no depth.
    WqlCondition Chain(WqlCondition::Kind kind, std::string_view keyword) {
        const auto operand = [&] { return kind == WqlCondition::Kind::Or ? And() : Factor(); };
        WqlCondition first = operand();
        if (!IsKeyword(keyword))
            return first;
        WqlCondition chain;
        chain.Type = kind;
        chain.Operands.push_back(std::move(first));
        while (AcceptKeyword(keyword))
            chain.Operands.push_back(operand());
        return chain;
    }

    WqlCondition Factor() {
        // Nesting is bounded so that hostile text cannot exhaust the stack.
        if (++depth_ > kMaxDepth)
            ThrowInvalidQuery();
        WqlCondition factor;
        if (AcceptKeyword("NOT")) {
            factor.Type = WqlCondition::Kind::Not;
            factor.Operands.push_back(Factor());
        } else if (Accept(WqlToken::Kind::LeftParen)) {
            factor = Or();
            Expect(WqlToken::Kind::RightParen);
        } else {
            factor = Predicate();
        }
        --depth_;
        return factor;
    }

    bool IsLiteralStart() const {
        const auto kind = Peek().Type;
        return kind == WqlToken::Kind::String || kind == WqlToken::Kind::Integer ||
               kind == WqlToken::Kind::Real || IsKeyword("TRUE") || IsKeyword("FALSE") ||
               IsKeyword("NULL");
    }
    WqlLiteral Literal() {
        WqlLiteral literal;
        if (AcceptKeyword("TRUE") || AcceptKeyword("FALSE")) {
            literal.Type = WqlLiteral::Kind::Boolean;
            literal.Value = EqualsNoCase(tokens_[position_ - 1].Text, "TRUE");
            return literal;
        }
        if (AcceptKeyword("NULL"))
            return literal;
        const WqlToken& token = Next();
        switch (token.Type) {
        case WqlToken::Kind::String:
            literal.Type = WqlLiteral::Kind::String;
            break;
        case WqlToken::Kind::Integer:
            literal.Type = WqlLiteral::Kind::Integer;
            break;
        case WqlToken::Kind::Real:
            literal.Type = WqlLiteral::Kind::Real;
            break;
        default:
            ThrowInvalidQuery();
        }
        literal.Text = token.Text;
        return literal;
    }

    WqlCondition Predicate() {
        WqlCondition condition;
        if (IsLiteralStart()) {
            condition.Literal = Literal();
            condition.Operator = Turned(OperatorOf(Expect(WqlToken::Kind::Operator).Text));
            condition.Property = Name();
        } else {
            condition.Property = Name();
            if (AcceptKeyword("IS")) {
                condition.Type = AcceptKeyword("NOT") ? WqlCondition::Kind::IsNotNull
                                                      : WqlCondition::Kind::IsNull;
                ExpectKeyword("NULL");
                return condition;
            }
            if (AcceptKeyword("LIKE") || AcceptKeyword("ISA")) {
                const bool like = EqualsNoCase(tokens_[position_ - 1].Text, "LIKE");
                condition.Type = like ? WqlCondition::Kind::Like : WqlCondition::Kind::Isa;
                condition.Literal.Type = WqlLiteral::Kind::String;
                condition.Literal.Text = Expect(WqlToken::Kind::String).Text;
                if (like)
                    condition.Pattern = WqlLikePattern(condition.Literal.Text);
                return condition;
            }
            condition.Operator = OperatorOf(Expect(WqlToken::Kind::Operator).Text);
            condition.Literal = Literal();
        }
        if (condition.Literal.Type == WqlLiteral::Kind::Null) {
            if (condition.Operator == WqlOperator::Equal)
                condition.Type = WqlCondition::Kind::IsNull;
            else if (condition.Operator == WqlOperator::NotEqual)
                condition.Type = WqlCondition::Kind::IsNotNull;
            else
                ThrowInvalidQuery();
        }
        return condition;
    }

    // One `Word = Name` clause of ASSOCIATORS OF / REFERENCES OF, stored once.
    bool Clause(std::string_view word, std::string& value) {
        if (!AcceptKeyword(word))
            return false;
        if (!value.empty())
            ThrowInvalidQuery();
        if (Expect(WqlToken::Kind::Operator).Text != "=")
            ThrowInvalidQuery();
        value = Expect(WqlToken::Kind::Name).Text;
        return true;
    }
    bool Flag(std::string_view word, bool& value) {
        if (!AcceptKeyword(word))
            return false;
        if (value)
            ThrowInvalidQuery();
        value = true;
        return true;
    }

    // `OF {path} [WHERE clause...]`: after WHERE, `acceptClause` must accept at least one.
    template <typename Query, typename AcceptClause>
    Query ObjectPathQuery(AcceptClause acceptClause) {
        ExpectKeyword("OF");
        Query query;
        query.ObjectPath = Expect(WqlToken::Kind::Path).Text;
        if (AcceptKeyword("WHERE")) {
            if (!acceptClause(query))
                ThrowInvalidQuery();
            while (acceptClause(query)) {
            }
        }
        return query;
    }
    // The clauses ASSOCIATORS OF and REFERENCES OF both take.
    template <typename Query> bool CommonClause(Query& query) {
        return Clause("RequiredQualifier", query.RequiredQualifier) ||
               Flag("ClassDefsOnly", query.ClassDefsOnly) || Flag("SchemaOnly", query.SchemaOnly) ||
               Flag("KeysOnly", query.KeysOnly);
    }

    WqlAssociators Associators() {
        return ObjectPathQuery<WqlAssociators>([this](WqlAssociators& query) {
            auto& filter = query.Filter;
            return Clause("AssocClass", filter.AssocClass) ||
                   Clause("ResultClass", filter.ResultClass) ||
                   Clause("ResultRole", filter.ResultRole) || Clause("Role", filter.Role) ||
                   Clause("RequiredAssocQualifier", query.RequiredAssocQualifier) ||
                   CommonClause(query);
        });
    }

    WqlReferences References() {
        return ObjectPathQuery<WqlReferences>([this](WqlReferences& query) {
            return Clause("ResultClass", query.Filter.ResultClass) ||
                   Clause("Role", query.Filter.Role) || CommonClause(query);
        });
    }

    std::vector<WqlToken> tokens_;
    std::size_t position_ = 0;
    static constexpr int kMaxDepth = 100;
    int depth_ = 0;
};

} // namespace

WqlQuery ParseWql(std::string_view query) {
    return Parser(query).Query();
}

} // namespace sim
