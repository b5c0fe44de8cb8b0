/*
 * Binds one posting session, the folder's numbering lock and the caller's ledger into a single
 * unit of work. Both constructors join the ledger to the session, so ledger rows and staged lines
 * stand or fall in the same commit. Staged lines go through the session, and one line counter runs
 * through all of them.
 */
#include "posting/posting.h"

#include "shell/program.h"

namespace posting {

Posting::Posting(shell::Program& program, xbase::Table& ledger)
    : program_(program), ledger_(ledger), session_(program) {
    session_.join(ledger);
}

Posting::Posting(shell::Program& program, xbase::Table& ledger, SessionOptions options)
    : program_(program), ledger_(ledger), session_(program, std::move(options)) {
    session_.join(ledger);
}

Posting::~Posting() {
    lock_.reset();
}

void Posting::keepPayerOf(std::string_view account) {
    session_.addPayerOf(account);
    session_.commit();
}

std::optional<NumberPair> Posting::confirm(const NumberPair& proposal) {
    lock_.emplace(program_.dataFolder());
    try {
        return confirmNumbers(*lock_, ledger_, proposal);
    } catch (const std::exception& e) {
        refuse(e.what());
        return std::nullopt;
    }
}

void Posting::refuse(const std::string& text) {
    lock_.reset();
    program_.ui().message({text, shell::kTitle, shell::Icon::Stop});
}

void Posting::stagePair(const LedgerRow& row, xbase::Date date) {
    stageDebit(row, date);
    auto& cr = session_.line(Staged::Tracon);
    cr.codigo = row.conta_cont;
    // The opposite sign makes the pair sum to zero, which the commit demands: a row of 100 stages
    // 100 and -100.
    cr.monto = -row.monto;
    llenaresto(cr, row, date, counter_);
}

void Posting::stageDebit(const LedgerRow& row, xbase::Date date) {
    auto& dr = session_.line(Staged::Tracon);
    dr.codigo = row.codigo;
    dr.monto = row.monto;
    llenaresto(dr, row, date, counter_);
}

void Posting::finish() {
    // Commit comes first, so the next holder of the numbering lock finds these numbers in the
    // ledger.
    session_.commit();
    lock_.reset();
}

bool Posting::handOverInYear(int calendarYear, std::string_view mm, StagedSet empties,
                             const desk::Message& done) {
    if (!program_.workingYearIs(calendarYear)) return false;
    session_.handOver(mm, empties, done);
    return true;
}

}  // namespace posting
