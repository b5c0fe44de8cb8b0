// Index keys computed by the expression language, for key expressions beyond fields and their
// joins.

#include <cmath>
#include <cstring>
#include <memory>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/expr/environment.h"
#include "xbase/expr/error.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/record_env.h"
#include "xbase/index/key.h"
#include "xbase/table.h"

namespace xbase::index {
namespace {

// One compiled key: its own variables and row environment, shared by the copies of a key.
struct CompiledKey {
    CompiledKey(const Table& t, const std::string& text)
        : table(&t), env(t, vars), expression(expr::Expression::compile(text)) {}
    Value evaluate(const char* record) {
        env.setRecord(RecordRef(*table, 0, record));
        return expression.evaluate(env);
    }
    const Table* table;
    expr::Variables vars;
    expr::RecordEnvironment env;
    expr::Expression expression;
};

[[noreturn]] void badKey(const std::string& expr, const std::string& why) {
    throw Error(ErrorCode::Invalid, "index key \"" + expr + "\": " + why);
}

}  // namespace

KeySpec compileExpressionKey(const Table& table, const std::string& text) {
    std::shared_ptr<CompiledKey> key;
    Value sample;
    std::string blank(static_cast<size_t>(table.recordLength()), ' ');
    try {
        key = std::make_shared<CompiledKey>(table, text);
        sample = key->evaluate(blank.data());
    } catch (const expr::ExprError& e) {
        badKey(text, e.what());
    }
    KeySpec spec;
    switch (sample.type()) {
        case ValueType::Character:
            spec.type = 'C';
            break;
        case ValueType::Numeric:
        case ValueType::DateTime:
            spec.type = 'N';
            break;
        case ValueType::Date:
            spec.type = 'D';
            break;
        case ValueType::Logical:
            spec.type = 'C';
            break;
        default:
            badKey(text, "the expression gives no key type");
    }
    spec.length = sample.isCharacter() ? static_cast<int>(utf8ToCp1252(sample.str()).size())
                  : sample.isLogical() ? 1
                                       : 8;
    if (spec.length < 1 || spec.length > kMaxKeyLength)
        badKey(text, "key length " + std::to_string(spec.length) + " is out of range");
    const ValueType type = sample.type();
    const int length = spec.length;
    spec.eval = [key, type, length, text](const char* record, char* out) {
        Value v;
        try {
            v = key->evaluate(record);
        } catch (const expr::ExprError& e) {
            badKey(text, e.what());
        }
        if (v.type() != type) badKey(text, "a row gives a value of another type");
        switch (type) {
            case ValueType::Character: {
                std::string b = utf8ToCp1252(v.str());
                b.resize(static_cast<size_t>(length), ' ');
                std::memcpy(out, b.data(), static_cast<size_t>(length));
                break;
            }
            case ValueType::Logical:
                out[0] = v.logical() ? 'T' : 'F';
                break;
            case ValueType::Date:
                encodeNumber(v.date().jdn, out);
                break;
            case ValueType::DateTime:
                encodeNumber(v.dateTime().jdn + v.dateTime().msec / 86400000.0, out);
                break;
            default:
                encodeNumber(v.num(), out);
                break;
        }
    };
    return spec;
}

}  // namespace xbase::index
