/*
 * Bills one property for one tax year in two steps: pick finds and liquidates the property, and
 * guardar turns that liquidation into ledger rows. Between the two, property_, lines_,
 * liquidatedYear_ and canGuardar_ carry the result, and guardar refuses when they don't fit the
 * year it is given. guardar asks everything first (open month, numbers, due dates) and only then
 * confirms the numbers and writes through a posting. mayBill is tested in both steps, because the
 * ledger can change while the dialog is open.
 */
#include "billing/individual.h"

#include <cstdio>

#include "liquidation/property_reads.h"
#include "posting/numbering.h"
#include "posting/posting.h"
#include "posting/posting_session.h"
#include "posting/suite_programs.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace billing {

using ::liquidation::Caller;
using ::liquidation::previousImpre;
using ::liquidation::readLiquidationLines;
using ::liquidation::underCap;
using ::posting::confirmNumbers;
using ::posting::NumberingLock;
using ::posting::NumberPair;
using ::posting::proposeNumbers;
using ::posting::scanOf;

using ::liquidation::avaluoOf;
using templates::numberAt;
using templates::trimmed;
using templates::trimmedAt;
using xbase::Value;

namespace {

// arrfecuotas_ has 12 slots and is indexed by instalment, so this limit, the two places that size
// the vector and the "12" in the refusal text must change together.
constexpr int kMaxCuotas = 12;

void stop(shell::Program& program, const std::string& text) {
    program.ui().message({text, shell::kTitle, shell::Icon::Stop});
}

// Pads with a zero, so March gives "03"; guardar uses this text as the month key for the month
// test, the balance file and the hand-over.
std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

// Makes a ledger detail out of a liquidation line's label. The sign word in front is cut by
// length, 3 characters for Mas and 5 for Menos, so "Mas Intereses" becomes "Intereses". Otherwise
// a label with an equals sign is kept up to and including it: "Total = 500" becomes "Total =".
std::string detailText(std::string_view a) {
    std::string s(a);
    if (s.find("Mas") != std::string::npos) return trimmed(s.size() > 3 ? s.substr(3) : "");
    if (s.find("Menos") != std::string::npos) return trimmed(s.size() > 5 ? s.substr(5) : "");
    size_t eq = s.find('=');
    if (eq != std::string::npos) return trimmed(s.substr(0, eq + 1));
    return trimmed(s);
}

// Reads day/month/year and gives nothing for a text that isn't exactly one real date. One-digit
// days and months pass, as in "5/3/2015"; a two-digit year fails the 1900 test.
std::optional<xbase::Date> parseDueDate(std::string_view text) {
    std::string t = trimmed(text);
    int d = 0, m = 0, y = 0;
    char extra;
    // The extra %c catches trailing text: "05/03/20155" fills four items instead of three and is
    // refused.
    if (std::sscanf(t.c_str(), "%2d/%2d/%4d%c", &d, &m, &y, &extra) != 3) return std::nullopt;
    if (y < 1900 || m < 1 || m > 12 || d < 1) return std::nullopt;
    xbase::Date date = xbase::Date::fromYmd(y, m, d);
    // The round trip refuses days the month doesn't have: for 31/02/2015 no valid date can give
    // back the same three parts.
    if (date.day() != d || date.month() != m || date.year() != y) return std::nullopt;
    return date;
}

// Tells whether the account can be billed for the year, in one pass over its undeleted ledger
// rows. A year with no FC or ND row is free, and so is 2012 once it has an ND row. Any other
// charged year is free only if its first write-off, in record order, is ANULACION; with
// PRESCRIPCION first, a later ANULACION doesn't reopen it.
bool mayBill(xbase::Table& ledger, std::string_view account, int year) {
    namespace L = templates::IPTRAIDC;
    int fa = ledger.fieldIndex(L::apu_dir.name), fp = ledger.fieldIndex(L::prdopago.name),
        ft = ledger.fieldIndex(L::tipo.name), fd = ledger.fieldIndex(L::detall_ban.name);
    std::string acc = trimmed(account);
    bool charged = false, nd2012 = false;
    std::optional<std::string> firstWriteOff;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Value a = r.value(fa);
        if (!a.isCharacter() || trimmed(a.str()) != acc) return true;
        if (static_cast<int>(r.number(fp)) != year) return true;
        Value tv = r.value(ft);
        std::string tipo = tv.isCharacter() ? trimmed(tv.str()) : std::string();
        if (tipo == "FC" || tipo == "ND") {
            charged = true;
            // The exception is tied to the year being asked about, so an ND row of any other year
            // counts as a plain charge.
            if (tipo == "ND" && year == 2012) nd2012 = true;
        } else if (tipo == "CA" && !firstWriteOff && fd >= 0) {
            Value dv = r.value(fd);
            std::string d = dv.isCharacter() ? trimmed(dv.str()) : std::string();
            if (d == "PRESCRIPCION" || d == "ANULACION") firstWriteOff = d;
        }
        return true;
    });
    if (!charged || nd2012) return true;
    return firstWriteOff && *firstWriteOff == "ANULACION";
}

IndividualBilling::IndividualBilling(shell::Program& program)
    : program_(program), liq_(program, Caller::Individual), arrfecuotas_(12) {
    arrfecuotas_[0] = "??";
}

IndividualBilling::~IndividualBilling() = default;

// Withdraws the permission to save but leaves property_ in place, so the property can stay shown
// while guardar refuses until the next successful pick.
void IndividualBilling::clearLines() {
    lines_.clear();
    canGuardar_ = false;
    liquidatedYear_.clear();
}

void IndividualBilling::clearShown() {
    clearLines();
    property_.reset();
}

// Each early return leaves guardar refused, since the state is cleared first and canGuardar_ is
// set as the last step. Unknown, Inactive and Billed leave no property behind; NoAvaluo keeps it
// for display without any lines.
IndividualBilling::Pick IndividualBilling::pick(std::string_view typed, std::string_view yearText) {
    clearShown();
    std::string code = trimmed(typed);
    std::string yearS = trimmed(yearText);
    int year = std::atoi(yearS.c_str());
    auto data = program_.dataFolder();
    namespace M = templates::IPMAE;
    auto ipmae = templates::openTable(data, M::kTable);
    std::optional<uint32_t> recno;
    int fc = ipmae->fieldIndex(M::codpre.name);
    ipmae->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Value v = r.value(fc);
        if (v.isCharacter() && trimmed(v.str()) == code) {
            recno = r.recno();
            // Returning false ends the scan, so the first undeleted record with this code wins.
            return false;
        }
        return true;
    });
    if (!recno) {
        stop(program_, "Código no Existe");
        return Pick::Unknown;
    }
    Value act = ipmae->get(*recno, ipmae->fieldIndex(M::activo.name));
    // An activo that holds no logical value counts as inactive.
    if (!act.isLogical() || !act.logical()) {
        stop(program_, "Código no esta activo");
        return Pick::Inactive;
    }
    std::string account = trimmedAt(*ipmae, *recno, M::cuentapre);
    auto ledger = templates::openTable(data, templates::IPTRAIDC::kTable);
    if (!mayBill(*ledger, account, year)) {
        stop(program_, "El predio " + code + " ya fue liquidado, en este año");
        clearLines();
        property_.reset();
        return Pick::Billed;
    }
    auto ipavaluo = templates::openTable(data, templates::IPAVALUO::kTable);
    auto avaluo = avaluoOf(*ipavaluo, account, year);

    PropertyShown p;
    p.recno = *recno;
    p.codpre = code;
    p.cuentapre = account;
    p.cod_barras = trimmedAt(*ipmae, *recno, M::cod_barras);
    p.estrato = trimmedAt(*ipmae, *recno, M::estrato);
    p.tipo_pre = trimmedAt(*ipmae, *recno, M::tipo_pre);
    p.direccion = trimmedAt(*ipmae, *recno, M::direccion);
    p.zona = trimmedAt(*ipmae, *recno, M::zona);
    p.sector = trimmedAt(*ipmae, *recno, M::sector);
    p.nombres = trimmedAt(*ipmae, *recno, M::nombres);
    p.apellidos = trimmedAt(*ipmae, *recno, M::apellidos);
    p.cod_estrat = trimmedAt(*ipmae, *recno, M::cod_estrat);
    p.numero_ide = numberAt(*ipmae, *recno, M::numero_ide);
    p.cuotas = numberAt(*ipmae, *recno, M::cuotas);
    p.clase_pre = static_cast<int>(numberAt(*ipmae, *recno, M::clase_pre));
    p.tipo_ident = static_cast<int>(numberAt(*ipmae, *recno, M::tipo_ident));
    // Zero here is for display; the missing avaluo itself is still told apart below, where it
    // stops the liquidation.
    p.avaluo = avaluo.value_or(0);
    property_ = p;

    // The variables of this property only: the last one's are released first.
    liq_.beginProperty(*ipmae, *recno);
    if (avaluo) liq_.setAvaluo(*avaluo);
    std::string aux1 = trimmedAt(*ipmae, *recno, M::aux_1);
    bool exc = underCap(aux1);
    // The previous amount is looked up in the ledger only for a property under the cap; others
    // pass 0.
    liq_.setCap(exc, exc ? previousImpre(*ledger, account, year) : 0);
    if (!avaluo) {
        stop(program_, "El predio " + code + " no tiene avaluo para el año " + yearS);
        clearLines();
        return Pick::NoAvaluo;
    }
    auto ipmlqprv = templates::openTable(data, templates::IPMLQPRV::kTable);
    lines_ = readLiquidationLines(*ipmlqprv);
    liq_.liquidate(lines_, yearS, *avaluo, account);
    // Kept as trimmed text because mayStartSaving compares it with the year text given at saving
    // time.
    liquidatedYear_ = yearS;
    canGuardar_ = true;
    return Pick::Liquidated;
}

// The order matters: questions that may wait on the user come before the posting that locks, and
// the already-billed test is repeated after the numbers are confirmed. A refusal before the dialog
// leaves lines_ intact, so the user can correct the cause and save again without a new pick.
IndividualBilling::Save IndividualBilling::guardar(std::string_view yearText, xbase::Date emision,
                                                   const DueDateDialog& dialog) {
    if (!canGuardar_ || !property_) return Save::Refused;
    const std::string yearS = trimmed(yearText);
    if (!mayStartSaving(yearS, emision)) return Save::Refused;
    Bill bill;
    bill.year = std::atoi(yearS.c_str());
    // A missing or zero count means one instalment, and a fraction is dropped: 0 gives 1, 3.7
    // gives 3. mayStartSaving uses the same formula for its limit.
    bill.cuotas = property_->cuotas < 1 ? 1 : static_cast<int>(property_->cuotas);
    bill.emision = emision;
    bill.mm = twoDigits(emision.month());
    // Read once, so the staging choice in writeBill and the hand-over use the same calendar year
    // even if midnight of New Year passes during the dialog.
    bill.currentYear = program_.now().date.year();
    const auto& account = property_->cuentapre;

    // The ledger outlives the posting that joins it. Nothing is held while the month test, the
    // numbering questions and the dialog are up: another workstation's save goes on meanwhile.
    // A save they stop keeps its payer row all the same.
    auto ledger = templates::openTable(program_.dataFolder(), templates::IPTRAIDC::kTable);
    // Uses a posting of its own that ends with the call, so the early exits keep the payer row
    // without holding anything afterwards.
    auto keepPayer = [&] {
        posting::Posting p(program_, *ledger);
        p.keepPayerOf(account);
    };
    if (!posting::checkMonthOpen(program_, bill.mm)) {
        keepPayer();
        return Save::MonthClosed;
    }
    auto proposal = proposeNumbers(program_, scanOf(program_));
    if (!proposal) {
        keepPayer();
        return Save::NumberingNo;
    }
    bill.due = askDueDates(dialog, *proposal, bill.cuotas);
    // Empty stands for every failed answer: no dialog, a cancelled one, too few dates or one that
    // doesn't parse.
    if (bill.due.empty()) {
        stop(program_, "No ha definido fecha de pago");
        keepPayer();
        return Save::NoDueDates;
    }

    // Just before the first write: the hold, then the numbering lock. One locked step: the
    // numbers confirmed, the already-billed test again, the rows.
    posting::Posting post(program_, *ledger);
    post.keepPayerOf(account);
    auto numbers = post.confirm(*proposal);
    // No keepPayer call is needed here, because post was already told to keep the payer.
    if (!numbers) return Save::NumberingNo;
    // Another workstation may have billed this property since pick made the same test.
    if (!mayBill(*ledger, account, bill.year)) {
        post.refuse("El predio " + property_->codpre + " ya fue liquidado, en este año");
        clearLines();
        return Save::AlreadyBilled;
    }
    std::vector<FewerInstalments> fewer;
    writeBill(post, *ledger, *numbers, bill, fewer);
    post.finish();
    // Clearing before the messages and the hand-over means a second guardar is refused instead of
    // billing the same lines twice.
    clearLines();
    if (!fewer.empty())
        program_.ui().message(
            {fewerInstalmentsText(fewer), shell::kTitle, shell::Icon::Information});
    post.handOverInYear(bill.currentYear, bill.mm, posting::kBillingEmpties,
                        {"Movimiento Integrado", shell::kTitle, shell::Icon::None});
    return Save::Saved;
}

// Checks what needs no table or lock. It dereferences property_, so the caller must have tested it
// first.
bool IndividualBilling::mayStartSaving(const std::string& yearS, xbase::Date emision) {
    if (yearS != liquidatedYear_) {
        stop(program_, "El año a liquidar cambió después de la liquidación (" + liquidatedYear_ +
                           "). Liquide de nuevo el predio " + property_->codpre + ".");
        return false;
    }
    const int n = property_->cuotas < 1 ? 1 : static_cast<int>(property_->cuotas);
    if (n > kMaxCuotas) {
        stop(program_, "El predio " + property_->codpre + " tiene " + std::to_string(n) +
                           " cuotas; se pueden facturar a lo más 12.");
        return false;
    }
    if (emision.empty()) {
        stop(program_, "La fecha de emisión no es válida.");
        return false;
    }
    return true;
}

// Returns exactly n dates or none. n must not exceed the 12 slots of arrfecuotas_, which
// mayStartSaving ensures.
std::vector<xbase::Date> IndividualBilling::askDueDates(const DueDateDialog& dialog,
                                                        const NumberPair& proposal, int n) {
    DueDateRequest req;
    req.caption = property_->codpre;
    req.cuotas = n;
    xbase::AmountSum total;
    for (const auto& l : lines_)
        if (!l.codcon().empty()) total.add(l.contribuye);
    const int redondeo = static_cast<int>(program_.parameters().redgnral);
    // This figure is for the dialog only: it divides the whole total, while writeBill splits each
    // line separately.
    req.cuota = xbase::roundHalfAway(total.value() / n, redondeo);
    req.numero = proposal.bill;
    req.comproba = proposal.voucher;
    arrfecuotas_.assign(12, std::string());
    arrfecuotas_[0] = "??";
    program_.set("cuotas", static_cast<double>(n));  // what the dialog's own texts read
    auto typed = dialog ? dialog(req) : std::nullopt;
    std::vector<xbase::Date> due;
    if (!typed || static_cast<int>(typed->size()) < n) return due;
    for (int i = 0; i < n; ++i) {
        auto d = parseDueDate((*typed)[static_cast<size_t>(i)]);
        if (!d) return {};
        due.push_back(*d);
    }
    // Copied only after every date has parsed, so a bad answer leaves arrfecuotas_ as reset above.
    for (int i = 0; i < n; ++i)
        arrfecuotas_[static_cast<size_t>(i)] = (*typed)[static_cast<size_t>(i)];
    return due;
}

// The rows of every line and instalment, and their staged lines, each instalment with the
// income line that balances it: a bill of one instalment stages when it is emitted in the
// calendar year, a bill of several when its tax year is the calendar year; with the
// accounting integrated, the lines staged go into the month's balance file too.
void IndividualBilling::writeBill(posting::Posting& post, xbase::Table& ledger,
                                  const NumberPair& numbers, const Bill& bill,
                                  std::vector<FewerInstalments>& fewer) {
    posting::BillDocument doc;
    doc.apu_dir = property_->cuentapre;
    doc.numero = numbers.bill;
    doc.comproba = numbers.voucher;
    doc.emision = bill.emision;
    doc.prdopago = bill.year;
    doc.hora = posting::horaText(program_.now());
    posting::LedgerWriter writer(ledger);
    const int redondeo = static_cast<int>(program_.parameters().redgnral);
    const bool integrar = trimmed(program_.text("g_integrar")) == "S";
    const int n = bill.cuotas;
    // With 2015 as the calendar year, a 2014 bill emitted in 2015 is staged if it has one
    // instalment but not if it has three.
    const bool stage =
        n == 1 ? bill.emision.year() == bill.currentYear : bill.year == bill.currentYear;
    for (const auto& l : lines_) {
        // Lines without a codcon are left out of the dialog's total too, so the two selections
        // must stay alike.
        if (l.codcon().empty() || l.contribuye == 0) continue;
        const std::string detalle = detailText(l.actividad);
        const std::vector<double> parts = splitInstalments(l.contribuye, n, redondeo);
        // A split can give fewer parts than instalments; the line is still billed, and guardar
        // reports it after finishing.
        if (static_cast<int>(parts.size()) < n)
            fewer.push_back({doc.apu_dir, l.codcon(), static_cast<int>(parts.size()), n});
        // Part i takes due date i, so a shorter split uses the earliest entries of bill.due and
        // leaves the rest.
        for (size_t i = 0; i < parts.size(); ++i) {
            posting::LedgerRow row =
                posting::individualBillRow(l.line, doc, detalle, parts[i], bill.due[i]);
            writer.append(row);
            // The ledger row is already appended at this point; skipping affects only the staged
            // pair and the balance file.
            if (!stage) continue;
            post.stagePair(row, bill.emision);
            if (integrar)
                post.session().actualizadaa(bill.mm, row.codigo, row.conta_cont, row.monto);
        }
    }
}

}  // namespace billing
