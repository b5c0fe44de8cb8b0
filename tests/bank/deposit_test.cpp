// The deposit a bank collection run records its payments as: the "DP" entity chosen (or taken
// when it is the only one) and the deposit number proposed from the bank file's name.
#include <gtest/gtest.h>

#include "bank/deposit.h"
#include "bank_support.h"

namespace bank::testing {
namespace {

// Answers as scripted and keeps what it was shown.
struct Prompt : DepositPrompt {
    std::optional<DepositAnswer> answer;
    int asked = 0;
    bool chosen = false;
    std::vector<std::string> codes;
    DepositAnswer proposed;
    std::optional<DepositAnswer> ask(const classlib::PickList& list, bool entityChosen,
                                     const DepositAnswer& p) override {
        ++asked;
        chosen = entityChosen;
        proposed = p;
        codes.clear();
        for (size_t i = 0; i < list.size(); ++i)
            codes.push_back(templates::trimmed(list.value(i, "codigo")));
        return answer ? answer : std::optional<DepositAnswer>(p);
    }
};

class DepositAsk : public BankFolder {
  protected:
    void entity(const std::string& tipo, const std::string& codigo) {
        set("IPEBADE", {{"tipo", Value(tipo)}, {"codigo", Value(codigo)}, {"nombre", Value("B")}});
        close();
    }
    const std::filesystem::path file = "/datos/recaudos/RECAUDO0615.TXT";
};

TEST_F(DepositAsk, TheOnlyEntityIsTakenAndTheNumberProposedFromTheFile) {
    entity("FE", "11050501");  // a cash box is no deposit entity
    Prompt p;
    auto d = askDeposit(program, file, p);
    ASSERT_TRUE(d);
    EXPECT_EQ(p.asked, 1);
    EXPECT_TRUE(p.chosen);
    EXPECT_EQ(p.codes, std::vector<std::string>{"11100501"});
    EXPECT_EQ(p.proposed.number, "RECAUDO0615");
    EXPECT_EQ(d->entity, "11100501");
    EXPECT_EQ(d->number, "RECAUDO0615");
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(DepositAsk, SeveralEntitiesAreChosenFrom) {
    entity("DP", "11100502");
    Prompt p;
    p.answer = DepositAnswer{1, " 000123 "};
    auto d = askDeposit(program, file, p);
    ASSERT_TRUE(d);
    EXPECT_FALSE(p.chosen);
    EXPECT_EQ(p.codes, (std::vector<std::string>{"11100501", "11100502"}));
    EXPECT_EQ(d->entity, "11100502");
    EXPECT_EQ(d->number, "000123");
}

TEST_F(DepositAsk, NoEntityOrCancelRunsNothing) {
    // Cancel.
    struct Cancel : Prompt {
        std::optional<DepositAnswer> ask(const classlib::PickList& l, bool c,
                                         const DepositAnswer& p) override {
            Prompt::ask(l, c, p);
            return std::nullopt;
        }
    } cancel;
    EXPECT_FALSE(askDeposit(program, file, cancel));
    EXPECT_EQ(cancel.asked, 1);
    EXPECT_TRUE(ui.messages().empty());

    // No entity of type "DP": the message, nothing asked.
    {
        auto t = xbase::Table::open(data() / "IPEBADE.DBF", xbase::OpenMode::Exclusive);
        t->zap();
    }
    entity("FE", "11050501");
    Prompt p;
    EXPECT_FALSE(askDeposit(program, file, p));
    EXPECT_EQ(p.asked, 0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, kNoDepositEntityText);
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
}

}  // namespace
}  // namespace bank::testing
