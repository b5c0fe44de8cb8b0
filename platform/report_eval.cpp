#include "platform/report_eval.h"

#include <cctype>
#include <charconv>

namespace platform {

namespace {

class Constant : public ReportExpression {
  public:
    explicit Constant(xbase::Value v) : v_(std::move(v)) {}
    xbase::Value evaluate(const ReportNames&) const override { return v_; }

  private:
    xbase::Value v_;
};

class Name : public ReportExpression {
  public:
    explicit Name(std::string n) : n_(std::move(n)) {}
    xbase::Value evaluate(const ReportNames& names) const override {
        if (auto v = names.value(n_)) return *v;
        throw ReportError("Variable no definida: " + n_);
    }

  private:
    std::string n_;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::unique_ptr<ReportExpression> SimpleEvaluator::compile(std::string_view text) const {
    const std::string_view t = trim(text);
    const auto bad = [&] { return ReportError("Expresión no admitida: " + std::string(text)); };
    if (t.empty()) throw bad();
    const char open = t.front(), close = t.back();
    if (t.size() >= 2 && ((open == '\'' && close == '\'') || (open == '"' && close == '"') ||
                          (open == '[' && close == ']'))) {
        const std::string_view body = t.substr(1, t.size() - 2);
        if (body.find(open) != std::string_view::npos) throw bad();
        return std::make_unique<Constant>(xbase::Value(body));
    }
    if (t == ".T." || t == ".t.") return std::make_unique<Constant>(xbase::Value(true));
    if (t == ".F." || t == ".f.") return std::make_unique<Constant>(xbase::Value(false));
    if (t == "{}") return std::make_unique<Constant>(xbase::Value(xbase::Date{}));
    if (t.size() == 13 && t.substr(0, 2) == "{^" && t.back() == '}' && t[6] == '-' && t[9] == '-') {
        int y = 0, m = 0, d = 0;
        std::from_chars(t.data() + 2, t.data() + 6, y);
        std::from_chars(t.data() + 7, t.data() + 9, m);
        std::from_chars(t.data() + 10, t.data() + 12, d);
        return std::make_unique<Constant>(xbase::Value(xbase::Date::fromYmd(y, m, d)));
    }
    if (std::isdigit(static_cast<unsigned char>(open)) || open == '.' || open == '-') {
        double v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size()) throw bad();
        return std::make_unique<Constant>(xbase::Value(v));
    }
    // A name, possibly qualified as alias.campo or alias->campo.
    for (size_t i = 0; i < t.size(); ++i) {
        if (isNameChar(t[i])) continue;
        if (t[i] == '.' && i > 0) continue;
        if (t[i] == '-' && i + 1 < t.size() && t[i + 1] == '>') {
            ++i;
            continue;
        }
        throw bad();
    }
    return std::make_unique<Name>(std::string(t));
}

}  // namespace platform
