/*
 * Builds property tax receipts as text with printer escape codes and saves each run as one file
 * under the data folder. registerTextLayouts binds the layout names to the functions that print
 * them. Such a function makes a Run from the call, hands text::runSkeleton the rows with callbacks
 * for the beginning, header, body and footer of a receipt, then saves; recibovirala walks the rows
 * itself. The callbacks share local sums: begin clears them, body adds each row and footer prints
 * them, so that order must hold. Six layouts are described as data and drawn by one function,
 * plainLayout.
 */
#include "receipts/client_layouts.h"

#include "receipts/text_receipt.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "shell/parameters.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/number.h"
#include "xbase/order.h"
#include "xbase/table.h"

namespace receipts {

namespace fs = std::filesystem;
using text::blanks;
using text::picture;
using text::repeat;
using text::Row;
using text::TextFile;
namespace E = text::escp;
namespace LT = layout_text;

// Gathers the percentages that Tarmel's discounts and projections use. A table that is not there,
// or one without the needed columns, leaves its members as TarmelRates initialises them. An empty
// date gives year 0 and month 0, so no row for months 1 to 12 then sets dc and ic.
TarmelRates readTarmelRates(const fs::path& dataFolder, xbase::Date today) {
    TarmelRates r;
    r.y = today.empty() ? 0 : today.year();
    const int month = today.empty() ? 0 : today.month();
    if (auto t = templates::openIfPresent(dataFolder, templates::IPDIAAC::kTable)) {
        namespace D = templates::IPDIAAC;
        const int mes = t->fieldIndex(D::mes.name), descuento = t->fieldIndex(D::descuento.name),
                  intereses = t->fieldIndex(D::intereses.name);
        if (mes >= 0 && descuento >= 0 && intereses >= 0)
            t->scan([&](const xbase::RecordRef& row) {
                if (row.deleted()) return true;
                const int m = int(std::lround(row.number(mes)));
                // These tests are not exclusive: in March the row of month 3 sets d3 and also dc
                // and ic. If a month has several undeleted rows, the last one scanned wins.
                if (m == 2) r.d2 = row.number(descuento);
                if (m == 3) r.d3 = row.number(descuento);
                if (m == month) {
                    r.dc = row.number(descuento);
                    r.ic = row.number(intereses);
                }
                return true;
            });
    }
    if (auto t = templates::openIfPresent(dataFolder, templates::IPINTEAN::kTable)) {
        const int porcentaje = t->fieldIndex(templates::IPINTEAN::porcentaje.name);
        if (porcentaje >= 0)
            t->scan([&](const xbase::RecordRef& row) {
                // Each undeleted row overwrites the one before, so the last in scan order gives
                // the rate.
                if (!row.deleted()) r.ia = row.number(porcentaje);
                return true;
            });
    }
    return r;
}

namespace {

// Numbers travel as doubles; rounding to a whole first keeps decimals out of the message text.
std::string numberText(double n) {
    return xbase::formatGeneral(xbase::roundHalfAway(n, 0), 15);
}

// What every layout run reads besides its rows.
struct Run {
    // The references borrow from the call and do not own anything, so the ClientCall must outlive
    // the Run. The other members are read once, when the run starts, and hold for all its
    // receipts.
    shell::Program& program;
    const ClientCall& call;
    const DataTable& rows;
    bool payment;
    // The date printed on the receipts is the program's g_fecha; the Tarmel rates go by the
    // program's current date instead, and the two may differ.
    xbase::Date fecha;
    shell::LayoutTexts texts;
    TextFile out;

    Run(const ClientCall& c, std::string_view layout)
        : program(c.program),
          call(c),
          rows(c.data.establecimiento),
          payment(c.values.estaenpagos),
          fecha(c.program.date("g_fecha")),
          texts(shell::LayoutTexts::load(c.program.dataFolder(), layout)) {}

    void save() { out.save(program.dataFolder() / call.outputFile); }
    void message(std::string text, desk::Icon icon = desk::Icon::None) {
        program.ui().message({std::move(text), desk::kTitle, icon});
    }
    // The three end-of-run messages of the billing runs.
    void endMessages(std::string_view numberLabel, double number, const std::string& codpre) {
        // numberLabel tells the user how to read the number: the Tarmel layouts and recibovirala
        // pass LT::Next with the number after the last receipt, while recibomerlat and
        // recibobrisal pass LT::Last with the last one printed.
        message(std::string(LT::Done), desk::Icon::Information);
        message(std::string(numberLabel) + numberText(number));
        message(std::string(LT::LastCodpre) + codpre);
    }
    // Surnames come first. The space between is written even when one of the two is blank.
    std::string owner(const Row& r) const {
        return r.trimmed("apellidos") + " " + r.trimmed("nombres");
    }
    // The payment voucher's number ("IP" and six digits) from its third character on.
    double paymentNumber() const {
        const std::string& v = call.values.g_consecutivopago;
        // "IP000123" gives 123. The size test also keeps substr(2) from throwing on a text shorter
        // than two characters; such a text gives 0.
        return v.size() > 2 ? xbase::parseDecimal(std::string_view(v).substr(2)) : 0;
    }
};

// -- the two Tarmel layouts ---------------------------------------------------------------------

// The tax years of `account` for which the ledger holds a payment ("CA").
std::set<int> paidYears(const fs::path& dataFolder, const std::string& account) {
    namespace L = templates::IPTRAIDC;
    std::set<int> years;
    auto t = templates::openIfPresent(dataFolder, L::kTable);
    if (!t || account.empty()) return years;
    const int apu = t->fieldIndex(L::apu_dir.name), tipo = t->fieldIndex(L::tipo.name),
              prdopago = t->fieldIndex(L::prdopago.name);
    if (apu < 0 || tipo < 0 || prdopago < 0) return years;
    auto take = [&](const xbase::RecordRef& r) {
        if (!r.deleted() && templates::trimmed(r.raw(apu)) == account &&
            templates::trimmed(r.raw(tipo)) == "CA")
            years.insert(int(std::lround(r.number(prdopago))));
    };
    // With the tag only the account's stretch of the ledger is read; without it the whole table is
    // scanned. Both ways pass the rows through `take`, so they apply the same conditions.
    xbase::Order* tag = t->indexes() ? t->indexes()->tag("apu_dir") : nullptr;
    if (!tag) {
        t->scan([&](const xbase::RecordRef& r) {
            take(r);
            return true;
        });
        return years;
    }
    for (uint32_t r = tag->seek(xbase::Value(account), true); r; r = tag->next(r)) {
        // The bytes are kept in a local of their own because the RecordRef is built on a pointer
        // to them and is read until the end of this turn.
        const std::string bytes = t->rawRecord(r);
        const xbase::RecordRef ref(*t, r, bytes.data());
        // The loop relies on the tag keeping equal accounts together, and ends at the first key
        // that does not begin with the account. The test is only on the beginning: for account
        // "123" a row of "1234" does not end the loop, but `take` compares the whole text and
        // refuses it.
        if (templates::trimmed(ref.raw(apu)).compare(0, account.size(), account) != 0) break;
        take(ref);
    }
    return years;
}

// What one receipt accumulates: begin clears it, add and the projection methods fill it row by
// row, and the footer reads it. The members february and march hold the amounts due by the two
// dates that the footer prints, before the fee.
struct TarmelSums {
    double impre = 0, inimpre = 0, cas = 0, incon2 = 0, camin = 0, bombe = 0, aseo = 0, barri = 0,
           discount = 0, total = 0, february = 0, march = 0;
    // Not a sum: add overwrites it with each row, so the footer sees the date of the receipt's
    // last row.
    xbase::Date emision;
    // Overwritten by each row like emision, so a receipt is charged the last row's value once and
    // not once per year.
    double recof = 0;
};

// What the two Tarmel layouts share: rates, numbering, the discount and the sums of a receipt.
struct Tarmel : Run {
    TarmelRates rates;
    // The number of decimals that R rounds to. Only the interest terms of `project` are rounded;
    // discounts and row totals are not.
    int decimals;
    double porcenta, anoDescuento;
    // `number` belongs to the receipt being printed, `next` to the one after it. Only begin moves
    // them on, so a receipt keeps its number however many headers it prints.
    double number = 0, next = 0;
    std::string lastCodpre;
    // Filled by begin in payment mode only, for the account of the receipt's first row; discountOf
    // does not look at it otherwise.
    std::set<int> paid;
    TarmelSums s;

    Tarmel(const ClientCall& c, std::string_view layout)
        : Run(c, layout),
          rates(readTarmelRates(c.program.dataFolder(), c.program.now().date)),
          decimals(int(c.program.number("g_redondeo"))),
          porcenta(c.program.number("g_porcenta")),
          anoDescuento(c.program.number("G_AñoDescuento")) {
        // A payment takes its number from the voucher, a billing run from the consecutive it was
        // given. This is the first receipt's number, since begin copies `next` before adding one.
        next = payment ? paymentNumber() : c.values.G_Consecutivo;
    }
    double R(double v) const { return xbase::roundHalfAway(v, decimals); }

    // Must run before the receipt's first body row: it clears the sums of the receipt before and
    // fixes number, lastCodpre and the paid years.
    void begin(const Row& r) {
        s = {};
        number = next;
        next = number + 1;
        lastCodpre = r.text("codpre");
        if (payment) paid = paidYears(program.dataFolder(), r.trimmed("cuentapre"));
    }
    // Only the current tax year earns the month's discount, and in payment mode not when the
    // ledger already holds a payment for that year. The result is a positive amount: an impre of
    // 100000 with dc 10 gives 10000.
    double discountOf(const Row& r) const {
        if (r.year() != rates.y) return 0;
        if (payment && paid.count(r.year())) return 0;
        return r.num("impre") * rates.dc / 100;
    }
    // The charges of a row without its interest columns (inimpre, incon2) and without any
    // discount. The projections start from this because they work out or read interest of their
    // own.
    double base(const Row& r) const {
        return r.num("impre") + r.num("cas") + r.num("camin") + r.num("bombe") + r.num("aseo") +
               r.num("barri");
    }
    // Here the interest counts and the positive discount is subtracted. The caller passes the same
    // discount to `add`, so the receipt's total equals the sum of its printed rows.
    double rowTotal(const Row& r, double discount) const {
        return r.num("impre") + r.num("inimpre") + r.num("cas") + r.num("incon2") + r.num("camin") +
               r.num("bombe") + r.num("aseo") + r.num("barri") - discount;
    }
    void add(const Row& r, double discount, double total) {
        s.impre += r.num("impre");
        s.inimpre += r.num("inimpre");
        s.cas += r.num("cas");
        s.incon2 += r.num("incon2");
        s.camin += r.num("camin");
        s.bombe += r.num("bombe");
        s.aseo += r.num("aseo");
        s.barri += r.num("barri");
        s.discount += discount;
        s.total += total;
        s.emision = r.date("emision");
        s.recof = r.num("recof");
    }
    // The projections computed from the rates (recibotarmel1).
    void project(const Row& r) {
        const double impre = r.num("impre"), cas = r.num("cas"), b = base(r);
        const int a = r.year();
        if (a == rates.y) {
            // For the current year each date gets its own month's discount and that many months of
            // interest. With impre 100000 as the only charge, d2 10 and ic 2, February comes to
            // 100000 - 10000 + 4000 = 94000.
            s.february += b - impre * rates.d2 / 100 + R(impre * rates.ic / 100 * 2) +
                          R(cas * rates.ic / 100 * 2);
            s.march += b - impre * rates.d3 / 100 + R(impre * rates.ic / 100 * 3) +
                       R(cas * rates.ic / 100 * 3);
            return;
        }
        // The reduction by porcenta applies in payment mode to years up to anoDescuento, and only
        // to the interest on impre; the interest on cas is charged in full.
        const bool reduced = payment && a <= anoDescuento;
        for (const int extra : {2, 3}) {
            // Months counted from the start of year a to the end of February or March of the
            // current year. With rates.y 2024 and a 2022 they are 26 and 27.
            const double m = double(rates.y - a) * 12 + extra;
            const double impreTerm = reduced ? R(impre * rates.ia / 100 * m * (1 - porcenta / 100))
                                             : R(impre * rates.ia / 100 * m);
            (extra == 2 ? s.february : s.march) += b + impreTerm + R(cas * rates.ia / 100 * m);
        }
    }
    // The projections from the receipt data's own interest columns (recibotarmel).
    void projectFromColumns(const Row& r) {
        const double impre = r.num("impre"), b = base(r);
        // The discount is taken off for the current year only; interest comes ready from the
        // columns, the ones ending in 3 for February and those ending in 4 for March.
        const bool current = r.year() == rates.y;
        s.february +=
            b - (current ? impre * rates.d2 / 100 : 0) + r.num("inimpre3") + r.num("incon3");
        s.march += b - (current ? impre * rates.d3 / 100 : 0) + r.num("inimpre4") + r.num("incon4");
    }
    // A receipt whose footer is called with fewer than 8 page lines pays a fixed 8300; from 8 on
    // it pays the recof of its last row.
    double fee(int pageLines) const { return pageLines < 8 ? 8300 : s.recof; }
    // The year behind the "28/02/" and "31/03/" that the footers print; without an issue date it
    // is left off.
    std::string payYear() const {
        return s.emision.empty() ? std::string() : std::to_string(s.emision.year());
    }
    // Call it once, after runSkeleton: it writes the file, and only a billing run then reports,
    // giving the number that the following run should start from.
    void finish() {
        save();
        if (!payment) endMessages(LT::Next, next, lastCodpre);
    }
};

// The largest value that fits the nine places of "###,###,###". Comparisons use `>`, so 999999999
// still takes the narrow picture and 1000000000 the wider one.
constexpr double kBillion = 999999999;

void recibotarmel1(const ClientCall& call) {
    Tarmel t(call, "recibotarmel1");
    TextFile& o = t.out;
    // Both pictures outlive a row. The footer prints several sums with whatever P the last body
    // row left, and T stays wide for the rest of a receipt once one row needed it.
    std::string P = "###,###,###", T = "###,###,###";
    // Counts the headers printed since the footer last added its two spare lines.
    int stationery = 0;
    text::Skeleton k;
    k.lineascuerpo = 8;
    k.overflow = 13;
    // Exactly one of the two flags is set: skipInactive in a billing run, firstReceiptOnly in a
    // payment.
    k.skipInactive = !t.payment;
    k.firstReceiptOnly = t.payment;
    k.begin = [&](const Row& r) {
        t.begin(r);
        // The body only ever widens T, so it has to be narrowed again for each receipt.
        T = "###,###,###";
    };
    k.header = [&](const Row& r) {
        ++stationery;
        o << E::DC2 << E::M << E::SO << blanks(12) << "MUNICIPIO DEL TARMEL";
        o.end();
        o << blanks(33) << "IMPUESTO PREDIAL" << E::DC4;
        o.end();
        o << blanks(40) << "FACTURA No. " << text::zeros(t.number, 10);
        o.end();
        o << blanks(3) << "PREDIO No. : " << r.text("codpre") << blanks(7)
          << "   CUENTA :" << r.text("cuentapre") << blanks(2) << "  FECHA: " << text::dmy(t.fecha);
        o.end();
        o << blanks(3) << "AREA       : " << picture(r.num("hectareas"), "#####.##")
          << picture(r.num("metros"), "###,###,##") << " mts" << blanks(25)
          << picture(r.num("areaconst"), "###,####.##");
        o.end();
        o << blanks(3) << "DIRECCION  : " << r.trimmed("direccion") << blanks(25);
        o.end();
        o << blanks(3) << "PROPIETARIO: " << t.owner(r);
        o.end();
        o << E::SI << E::P;
        o.end();
        o << repeat('=', 136);
        o.end();
        o << "   ";
        o.year();
        o << "       AVALUO     PREDIAL    INTERESES    C.A.S.    MORA-CAS    CAMINOS    "
             "BOMBEROS      ASEO    BARRIDO     DESCUENTO     TOTAL";
        o.end();
        o << repeat('=', 136);
        o.end();
    };
    // Takes back the increment the header made, so a header that led to an overflow does not count
    // towards the pair tested in the footer.
    k.overflowed = [&] { --stationery; };
    k.body = [&](const Row& r) {
        // The discount is positive here and is printed negated, while the total already has it
        // taken off.
        const double discount = t.discountOf(r), total = t.rowTotal(r, discount);
        // P goes back to the default for each row; it changes only when the row's total passes
        // nine places, and then depends on the size of impre.
        P = "###,###,###";
        if (total > kBillion) {
            P = r.num("impre") > 99999999 ? "###,###,###" : "##,###,###";
            T = "#,###,###,###";
        }
        const char* small = "#,###,###,";
        o << E::SI << E::P << " " << text::zeros(r.year(), 4) << blanks(2)
          << picture(r.num("avaluo"), "#,###,###,###") << " " << picture(r.num("impre"), P)
          << picture(r.num("inimpre"), P) << blanks(2) << picture(r.num("cas"), small) << " "
          << picture(r.num("incon2"), small) << " " << picture(r.num("camin"), small) << " "
          << picture(r.num("bombe"), P) << " " << picture(r.num("aseo"), small) << " "
          << picture(r.num("barri"), small) << " " << picture(-discount, P) << " "
          << picture(total, T);
        o.end();
        t.add(r, discount, total);
        // Runs in both modes, as the footer prints the two dated amounts for payments too.
        t.project(r);
    };
    k.footer = [&](int pageLines) {
        const auto& s = t.s;
        // Chosen afresh from the sums, because they can need more places than any row did: two
        // rows of 600,000,000 add up to 1,200,000,000.
        const std::string S = s.impre > kBillion ? "##,###,###,###" : "###,###,###";
        const std::string TT = s.total > kBillion ? "###,###,###,###" : "###,###,###";
        const double fee = t.fee(pageLines);
        o.end();
        o << blanks(3) << "TOTALES " << blanks(8) << E::SI << E::P << picture(s.impre, S)
          << blanks(2) << picture(s.inimpre, P) << blanks(2) << picture(s.cas, "##,###,###")
          << blanks(2) << picture(s.incon2, "#,###,###") << blanks(3)
          << picture(s.camin, "###,###,") << " " << picture(s.bombe, P) << " "
          << picture(s.aseo, "#,###,###,") << " " << picture(s.barri, "#,###,###,") << " "
          << picture(-s.discount, P) << " " << picture(s.total, TT);
        o.end();
        o << blanks(85) << "   Valor impuesto     " << picture(s.total, TT);
        o.end();
        // The dated amounts come from the projections, the TOTAL beside them from the rows as they
        // stand; the fee is added to each of the three.
        o << blanks(3) << "Pague Antes de:" << blanks(5) << "28/02/" << t.payYear() << blanks(10)
          << picture(s.february + fee, TT) << blanks(32) << "   Sistematización   "
          << picture(fee, P);
        o.end();
        o << blanks(23) << "31/03/" << t.payYear() << blanks(10) << picture(s.march + fee, TT)
          << blanks(33) << "  TOTAL             " << picture(s.total + fee, TT);
        o.end();
        if (t.payment) {
            o << blanks(89) << "TOTAL RECIBIDO    " << picture(call.values.plata, TT);
            o.end();
        }
        o << " ";
        o.end();
        o.end();
        o << blanks(3) << t.texts.LEMA1;
        o.end();
        // The width left for LEMA2 between the two signature lines, 73 places. One blank, 31
        // underscores, these 73 and 29 more underscores make 134.
        const int middle = 134 - 29 - 32;
        std::string lema = t.texts.LEMA2.substr(0, size_t(middle));
        // Lengths are counted in characters and not bytes, so that accented letters do not shift
        // the right-hand line. A text of 13 characters gets 30 blanks on the left and then 30 on
        // the right.
        const int left = (middle - int(xbase::utf8Length(lema))) / 2;
        lema = blanks(left) + lema;
        lema += blanks(middle - int(xbase::utf8Length(lema)));
        o << " " << repeat('_', 31) << lema << repeat('_', 29);
        o.end();
        o << blanks(11) << "Recaudó" << blanks(88) << "Revisó" << blanks(2);
        o.end();
        o.end();
        // After the second counted header the footer adds two lines and starts counting again, so
        // the spacing repeats every two receipts.
        if (stationery == 2) {
            o.blankLines(2);
            stationery = 0;
        }
    };
    text::runSkeleton(o, t.rows, k);
    t.finish();
}

// Shares Tarmel's numbering and sums with recibotarmel1, but its header prints values without
// titles or captions, so the blanks and empty lines alone place them. Its projections come from
// the interest columns of the data.
void recibotarmel(const ClientCall& call) {
    Tarmel t(call, "recibotarmel");
    TextFile& o = t.out;
    // Set by each body row from its impre and still used by the footer, which therefore prints
    // with the last row's picture.
    std::string A = "##,###,###";
    text::Skeleton k;
    k.lineascuerpo = 8;
    k.overflow = 19;
    k.skipInactive = !t.payment;
    k.firstReceiptOnly = t.payment;
    k.begin = [&](const Row& r) {
        t.begin(r);
        // These two lines come once per begin, on top of the two that the header writes each time
        // it runs.
        o.blankLines(2);
    };
    k.header = [&](const Row& r) {
        o.blankLines(2);
        o << blanks(61) << text::zeros(t.number, 10);
        o.end();
        o << blanks(11) << r.text("codpre") << blanks(15) << r.text("cuentapre") << blanks(5)
          << text::dmy(t.fecha);
        o.end();
        o << blanks(11) << picture(r.num("hectareas"), "#####.##")
          << picture(r.num("metros"), "###,###,##") << " mts" << blanks(25)
          << picture(r.num("areaconst"), "###,####.##");
        o.end();
        o << blanks(11) << r.trimmed("direccion");
        o.end();
        o << blanks(11) << t.owner(r);
        o.end();
        o.blankLines(4);
    };
    k.body = [&](const Row& r) {
        const double discount = t.discountOf(r), total = t.rowTotal(r, discount);
        A = r.num("impre") > 99999999 ? "###,###,###" : "##,###,###";
        const char* T = total > kBillion ? "#,###,###,###" : "###,###,###";
        o << E::SI << E::P << blanks(2) << text::zeros(r.year(), 4) << blanks(2)
          << picture(r.num("avaluo"), "###,###,###");
        // The order of the names here and in the list below is the order of the printed columns;
        // the footer writes its sums in the same order by hand, so a change must be made in both.
        for (const char* c : {"impre", "inimpre", "cas", "incon2"})
            o << " " << picture(r.num(c), A);
        o << " " << picture(r.num("camin"), "####,###,");
        for (const char* c : {"bombe", "aseo", "barri"}) o << " " << picture(r.num(c), A);
        o << " " << picture(-discount, A) << " " << picture(total, T);
        o.end();
        t.add(r, discount, total);
        // In payment mode february and march stay 0, which is harmless because that branch of the
        // footer does not print them.
        if (!t.payment) t.projectFromColumns(r);
    };
    k.footer = [&](int pageLines) {
        const auto& s = t.s;
        const std::string TT = s.total > kBillion ? "###,###,###,###" : "###,###,###";
        const double fee = t.fee(pageLines);
        o.end();
        o << blanks(3) << "TOTALES " << blanks(8) << E::SI << E::P << picture(s.impre, TT)
          << blanks(5) << picture(s.inimpre, A) << " " << picture(s.cas, "#,###,###") << " "
          << picture(s.incon2, "#,###,###") << " " << picture(s.camin, "###,###,") << " "
          << picture(s.bombe, A) << " " << picture(s.aseo, A) << " " << picture(s.barri, A) << " "
          << picture(-s.discount, A) << " " << picture(s.total, TT);
        o.end();
        o << blanks(85) << "   Valor impuesto    " << picture(s.total, TT);
        o.end();
        // A payment shows the fee, the total and the money received; a billing run shows the two
        // dates with their amounts instead.
        if (t.payment) {
            o << blanks(86) << "   Sistematización    " << picture(fee, A);
            o.end();
            o << blanks(87) << "  TOTAL             " << picture(s.total + fee, TT);
            o.end();
            o << blanks(89) << "TOTAL RECIBIDO    " << picture(call.values.plata, TT);
            o.end();
        } else {
            o << blanks(3) << "Pague Antes de:" << blanks(5) << "28/02/" << t.payYear()
              << blanks(10) << picture(s.february + fee, TT) << blanks(32)
              << "   Sistematización    " << picture(fee, A);
            o.end();
            o << blanks(23) << "31/03/" << t.payYear() << blanks(10) << picture(s.march + fee, TT)
              << blanks(33) << "  TOTAL             " << picture(s.total + fee, TT);
            o.end();
        }
        o << " ";
        o.end();
        o.blankLines(8);
        // Ends the condensed print that the body and footer turned on with SI, so that the next
        // receipt's header starts in the normal width.
        o << E::DC2 << E::M;
        o.end();
    };
    text::runSkeleton(o, t.rows, k);
    t.finish();
}

// -- the pre-printed summary form ---------------------------------------------------------------

void recibovirala(const ClientCall& call) {
    // Works without text::Skeleton: each turn of the loop prints one receipt from a stretch of
    // neighbouring rows. Rows of a property must stand together, since a codpre that turns up
    // again later starts another receipt with a new number.
    Run run(call, "recibovirala");
    TextFile& o = run.out;
    const DataTable& rows = run.rows;
    double next = run.payment ? run.paymentNumber() : call.values.G_Consecutivo;
    std::string lastCodpre;
    text::firstLine(o);
    const char* A = "###,###,###";
    // The step is the `first = last` at the end; as last starts at first + 1, every turn moves on.
    // Without rows nothing is printed, but the file is still saved, and a billing run still
    // reports the unchanged number.
    for (size_t first = 0; first < rows.rows.size();) {
        // The rows of one property (in payment mode every row of the data).
        const Row head(rows, first);
        size_t last = first + 1;
        while (last < rows.rows.size() &&
               (run.payment || Row(rows, last).text("codpre") == head.text("codpre")))
            ++last;
        const double number = next;
        next = number + 1;
        lastCodpre = head.text("codpre");
        o << E::DC2 << E::M;
        o.end();
        o.end();
        for (const std::string& s :
             {run.owner(head), head.trimmed("nombre_pre"), head.trimmed("direccion"),
              head.trimmed("numero_ide"), head.text("cuentapre")}) {
            o << blanks(5) << s;
            o.end();
        }
        o << blanks(50) << head.text("codpre") << blanks(5) << text::zeros(number, 8);
        o.end();
        o.blankLines(4);

        // All of these are added over the rows, recof included, whereas the Tarmel layouts take
        // recof from the last row only.
        double impre = 0, cas = 0, bombe = 0, recof = 0, interes = 0, descuen = 0;
        std::vector<int> years;
        for (size_t i = first; i < last; ++i) {
            const Row r(rows, i);
            impre += r.num("impre");
            cas += r.num("cas");
            bombe += r.num("bombe");
            recof += r.num("recof");
            interes += r.num("interes");
            descuen += r.num("descuen");
            years.push_back(r.year());
        }
        // The form has three lines of four years. With five years the first line shows four, the
        // second one and the third none; a year after the twelfth counts in the sums but is not
        // listed.
        for (int line = 0; line < 3; ++line) {
            o << blanks(46);
            if (line == 0) o << "CANCELA ";
            for (size_t y = size_t(line) * 4; y < size_t(line) * 4 + 4 && y < years.size(); ++y)
                o << text::zeros(years[y], 4) << ",";
            // The valuation shown is that of the group's last row; it stands on the third line
            // whether or not years are printed there.
            if (line == 2) o << blanks(36) << picture(Row(rows, last - 1).num("avaluo"), A);
            o.end();
        }
        const double subtotal = impre + cas + bombe + recof;
        const std::pair<const char*, double> lines[] = {{"Impuesto predial    ", impre},
                                                        {"Sobretasa Ambiental ", cas},
                                                        {"Bomberos            ", bombe},
                                                        {"Recibo Oficial      ", recof}};
        for (const auto& [label, value] : lines) {
            o << blanks(3) << label << picture(value, A);
            o.end();
        }
        o << blanks(3) << "SUBTOTAL            " << picture(subtotal, A) << blanks(18)
          << "Fecha de Pago       " << text::dmy(call.values.g_fec_ca);
        o.end();
        // The "Abono" line is always 0. The balance takes off the discount by its size, whatever
        // sign the column has: 100000 with descuen -10000 and interes 5000 leaves 95000.
        const std::pair<const char*, double> tail[] = {
            {"Interés            ", interes},
            {"Descuento          ", descuen},
            {"Abono              ", 0},
            {"SALDO              ", subtotal - std::fabs(descuen) + interes}};
        for (const auto& [label, value] : tail) {
            o << blanks(52) << label << picture(value, A);
            o.end();
        }
        o.blankLines(9);
        first = last;
    }
    run.save();
    // `next` has already moved past the last receipt, which is why the label is LT::Next.
    if (!run.payment) run.endMessages(LT::Next, next, lastCodpre);
}

// -- the pre-printed form of Tenduy -------------------------------------------------------------

// The pictures of a year line: amounts, row totals and valuations widen with their values.
const char* amountPicture(double impre) {
    // 99,999,999 is the largest amount of eight digits, so 100,000,000 is the first to take the
    // wider picture.
    return impre > 99999999 ? "###,###,###" : "##,###,###";
}
const char* totalPicture(double total) {
    return total > kBillion ? "#,###,###,###" : "###,###,###";
}
const char* valuePicture(double avaluo) {
    return avaluo > 99999999999 ? "###,###,###,###" : "#,###,###,###";
}

// Prints values for a form, almost without captions, and differs from the others in that no
// receipt number is printed and no message follows the saving. The amount columns come ready from
// the data; only the row total and the sums are worked out here.
void recibotenduy1(const ClientCall& call) {
    Run run(call, "recibotenduy1");
    TextFile& o = run.out;
    double impre = 0, inimpre = 0, cas = 0, incon2 = 0, camin = 0, bombe = 0, descuen = 0,
           total = 0, recof = 0;
    text::Skeleton k;
    k.lineascuerpo = 31;
    k.overflow = 10;
    k.skipInactive = !run.payment;
    k.begin = [&](const Row&) {
        // Every sum the footer reads must be cleared here, or a receipt would carry the amounts of
        // the one before.
        impre = inimpre = cas = incon2 = camin = bombe = descuen = total = recof = 0;
    };
    k.header = [&](const Row& r) {
        o.blankLines(6);
        o << E::M << blanks(15) << r.trimmed("codpre") << blanks(35) << text::dmy(run.fecha);
        o.end();
        o << blanks(15) << r.trimmed("cuentapre");
        o.end();
        o.end();
        o << blanks(15) << templates::trimmed(picture(r.num("hectareas"), "#####.##"))
          << "  Hectareas" << blanks(3) << picture(r.num("metros"), "###,###.##") << " Mts"
          << blanks(21) << picture(r.num("areaconst"), "####.##") << " Mts";
        o.end();
        o << blanks(15) << r.trimmed("direccion");
        o.end();
        o.end();
        o << blanks(15) << run.owner(r);
        o.end();
        o.blankLines(4);
    };
    k.body = [&](const Row& r) {
        // Interest enters the total through `interes`, while the line shows inimpre and incon2;
        // the printed columns add up to the total only where interes is the sum of those two.
        // descuen is added, so it lowers the total only when the column is negative.
        const double rowTotal = r.num("impre") + r.num("interes") + r.num("cas") + r.num("camin") +
                                r.num("bombe") + r.num("descuen");
        const char* A = amountPicture(r.num("impre"));
        o << E::SI << E::P << blanks(5) << text::zeros(r.year(), 4) << " "
          << picture(r.num("avaluo"), valuePicture(r.num("avaluo")));
        // The footer repeats this order in its own list of sums; the two must change together for
        // the totals to stand under their columns.
        for (const char* c : {"impre", "inimpre", "cas", "incon2", "camin", "bombe", "descuen"})
            o << " " << picture(r.num(c), A);
        o << " " << picture(rowTotal, totalPicture(rowTotal));
        o.end();
        impre += r.num("impre");
        inimpre += r.num("inimpre");
        cas += r.num("cas");
        incon2 += r.num("incon2");
        camin += r.num("camin");
        bombe += r.num("bombe");
        descuen += r.num("descuen");
        total += rowTotal;
        // Not part of the row or its total: it appears on a line of its own in the footer and is
        // added to the total there.
        recof += r.num("recof");
    };
    k.footer = [&](int) {
        const char* T = total > kBillion ? "###,###,###,###" : "###,###,###";
        o.blankLines(2);
        o << blanks(23) << E::SI << E::P << picture(impre, T);
        for (const double v : {inimpre, cas, incon2, camin, bombe, descuen})
            o << " " << picture(v, "###,###,###");
        o << " " << picture(total, T);
        o.end();
        o.end();
        // These figures have no captions, so their order is all that tells them apart: the total,
        // recof, then below a blank line their sum and the amount received.
        for (const double v : {total, recof}) {
            o << blanks(119) << picture(v, T);
            o.end();
        }
        o.end();
        for (const double v : {total + recof, call.values.plata}) {
            o << blanks(119) << picture(v, T);
            o.end();
        }
        o.blankLines(23);
    };
    text::runSkeleton(o, run.rows, k);
    run.save();
}

// -- the boxed layout of Merlat -----------------------------------------------------------------

void recibomerlat(const ClientCall& call) {
    Run run(call, "recibomerlat");
    TextFile& o = run.out;
    // Leaves the printer in condensed mode, so text that follows a rule has to set its own width
    // again, as `start` does in the header.
    auto rule = [&] {
        o << E::SI << E::P << repeat('_', 135);
        o.end();
    };
    auto bold = [&](const std::string& v) { o << E::BoldOn << v << E::BoldOff; };
    // The call's arguments are optional: a missing one becomes an empty text and its cell in the
    // bank table stays blank.
    auto arg = [&](size_t i) {
        return i < call.arguments.size() ? templates::trimmed(call.arguments[i]) : std::string();
    };
    double impre = 0, cas = 0, interes = 0, descuen = 0, total = 0, fee = 0, number = 0;
    std::string lastCodpre;
    // Becomes true with the first receipt, so that the closing message can tell a run without
    // receipts from one whose number is 0.
    bool any = false;
    text::Skeleton k;
    k.lineascuerpo = 15;
    k.overflow = 10;
    k.skipInactive = !run.payment;
    k.begin = [&](const Row& r) {
        impre = cas = interes = descuen = total = fee = 0;
        number = r.num("numerorc");
        // Without a numerorc column every receipt of the run carries the same consecutive; unlike
        // Tarmel's begin, nothing is counted up here.
        if (!r.has("numerorc")) number = call.values.G_Consecutivo;
        lastCodpre = r.text("codpre");
        any = true;
    };
    k.header = [&](const Row& r) {
        rule();
        o << "|" << E::DC2 << E::BoldOn << E::StrikeOn << blanks(29) << "DEPARTAMENTO DE KELTURA";
        o.end();
        o << "|" << E::DC2 << E::M << E::WideOn << blanks(10) << "MUNICIPIO DE MERLAT"
          << E::WideOff;
        o.end();
        o << "|" << E::DC2 << E::M << blanks(40) << "NIT " << run.texts.NIT;
        o.end();
        o << "|" << E::DC2 << E::P << blanks(28) << "Impuesto Predial Unificado";
        o.end();
        // Bold and double strike were turned on in the first title line and last through the title
        // block up to here.
        o << E::SI << E::P << E::BoldOff << E::StrikeOff << repeat('_', 135);
        o.end();
        rule();
        auto start = [&] { o << E::DC2 << E::M << blanks(2); };
        start();
        o << "Factura No.      ";
        bold(text::zeros(number, 8));
        o << blanks(36) << "Fecha: ";
        bold(text::dmy(run.fecha));
        o.end();
        start();
        o << "Matricula:       ";
        bold(r.text("codpre"));
        o << blanks(28) << "Cuenta :";
        bold(r.text("cuentapre"));
        o.end();
        start();
        o << "Establecimiento: ";
        bold(r.trimmed("nombre_pre"));
        o.end();
        start();
        o << "Propietario:     ";
        bold(run.owner(r));
        o.end();
        start();
        o << "Direccion:       ";
        bold(r.trimmed("direccion"));
        o.end();
        start();
        o << "Metros: ";
        bold(picture(r.num("metros"), "#####.##"));
        o << blanks(10) << "Hectareas: ";
        bold(picture(r.num("hectareas"), "###,###.##"));
        o << " mts" << blanks(10) << "Construida: ";
        bold(templates::trimmed(picture(r.num("areaconst"), "####.##")));
        o.end();
        rule();
        rule();
        // The headings over their columns: the year's four places, then the values.
        auto heading = [&](const char* h, int width) {
            // Right-aligns a heading over its values: 16 and 12 are the lengths of the pictures
            // "####,###,###,###" and "####,###,###" that the body uses. The length is in bytes, so
            // a heading with accented letters would come out short of its width.
            o << blanks(width - int(std::string_view(h).size())) << h;
        };
        o << E::DC2 << E::M << blanks(2) << E::BoldOn;
        o.year();
        o << " ";
        heading("AVALUO", 16);
        for (const char* h : {"PREDIAL", "C.A.S.", "INTERESES", "DESCUENTO"}) heading(h, 12);
        heading("TOTAL", 16);
        o << E::BoldOff;
        o.end();
        rule();
        rule();
    };
    k.body = [&](const Row& r) {
        // Adds exactly the four amounts that the line prints, so here the columns and the total
        // agree. descuen is added with its own sign.
        const double rowTotal = r.num("impre") + r.num("interes") + r.num("cas") + r.num("descuen");
        o << E::SI << E::P << blanks(2) << text::zeros(r.year(), 4)
          << picture(r.num("avaluo"), "####,###,###,###");
        for (const char* c : {"impre", "cas", "interes", "descuen"})
            o << picture(r.num(c), "####,###,###");
        o << picture(rowTotal, "####,###,###,###");
        o.end();
        impre += r.num("impre");
        cas += r.num("cas");
        interes += r.num("interes");
        descuen += r.num("descuen");
        total += rowTotal;
        // Kept apart from the total as "Sistematizacion" and joined to it only in the amount to
        // pay.
        fee += r.num("recib");
    };
    k.footer = [&](int) {
        rule();
        rule();
        o << E::DC2 << E::M << blanks(2) << E::BoldOn << "TOTALES " << blanks(15)
          << picture(impre, "####,###,###,###") << picture(cas, "####,###,###")
          << picture(interes, "####,###,###") << picture(descuen, "####,###,###")
          << picture(total, "####,###,###,###") << E::BoldOff;
        o.end();
        rule();
        o << E::SI << E::P << blanks(95) << repeat('_', 40);
        o.end();
        o << E::DC2 << E::M << blanks(67) << E::BoldOn << "Sistematizacion "
          << picture(fee, "###,###,###") << E::BoldOff;
        o.end();
        o << E::DC2 << E::M << blanks(68) << E::BoldOn << "VALOR A PAGAR  "
          << picture(total + fee, "###,###,###") << E::BoldOff;
        o.end();
        o << E::SI << E::P << blanks(95) << repeat('_', 40);
        o.end();
        o.end();
        auto tableRule = [&] {
            o << blanks(25) << repeat('_', 85);
            o.end();
        };
        auto cell = [](std::string s, size_t w) {
            // Cutting to w bytes first keeps the padding from going below zero, since a text never
            // has more characters than bytes. A name of 5 characters in a cell of 24 gets 19
            // blanks.
            s = s.substr(0, w);
            return s + blanks(int(w - xbase::utf8Length(s)));
        };
        tableRule();
        o << blanks(25) << blanks(18) << E::BoldOn << "Nombre del Banco" << blanks(8)
          << "Numero de Cuenta" << blanks(8) << "TOTAL" << E::BoldOff;
        o.end();
        tableRule();
        // Arguments 0 and 1 fill this bank line, 2 and 3 the one below; both ask for the same full
        // amount.
        o << blanks(25) << blanks(18) << cell(arg(0), 24) << cell(arg(1), 16)
          << picture(total + fee, "###,###,###,###");
        o.end();
        tableRule();
        o << blanks(25) << blanks(18) << cell(arg(2), 24) << blanks(11) << cell(arg(3), 16)
          << picture(total + fee, "###,###,###,###");
        o.end();
        tableRule();
        o.blankLines(8);
    };
    text::runSkeleton(o, run.rows, k);
    run.save();
    // Reports the last number printed, or the consecutive the run was given when no receipt was
    // begun.
    if (!run.payment)
        run.endMessages(LT::Last, any ? number : call.values.G_Consecutivo, lastCodpre);
}

// -- the plain-paper family ---------------------------------------------------------------------

// A column of a year line: its heading, what it shows and how.
enum class Kind { Value, Amount, Fee, Total, Recibo };
// The kind decides both the value and its picture. Total and Fee are worked out by the body and
// leave `field` empty; the other kinds read the named column.
struct Column {
    const char* heading;
    const char* field;  // the receipt data's column (Value, Amount, Discount, Recibo)
    Kind kind;
};

// One layout of the family as data for plainLayout. The Total column must be the last one, because
// the footer takes the receipt's total from the last sum.
struct Plain {
    // Also the name it is registered under and loads its texts by. The footer compares it to
    // choose rule widths, margins and closing lines, so a renamed or added layout must be checked
    // there too.
    const char* name;
    int lineascuerpo, overflow;
    const char* department;
    const char* municipality;
    std::vector<Column> columns;     // after the year
    // Independent of the columns shown: several layouts add `interes` here but print its parts as
    // separate columns.
    std::vector<const char*> total;  // the fields the row total adds
    int rule;                        // the header's rule of '-'
    bool condensed;                  // year lines begin with SI ESC P
    bool fixedPicture;               // every value "####,###,###,###"
    // Charges fiscarFee on each year, leaves out the indent and some blank lines, and prints the
    // receipt number padded with blanks.
    bool fiscar;
};

// The list is a static built on the first call and never changed afterwards. registerTextLayouts
// keeps references to its elements, so it must stay one lasting object and not become a copy.
const std::vector<Plain>& plainLayouts() {
    const std::vector<Column> corvena{
        {"AVALUO", "avaluo", Kind::Value},           {"PREDIAL", "impre", Kind::Amount},
        {"INT.PREDIAL", "inimpre", Kind::Amount},    {"SOBRETASA", "sobre", Kind::Amount},
        {"INT.  SOBRETASA", "incon2", Kind::Amount}, {"RECIBO", "recof", Kind::Amount},
        {"DESCUENTO", "descuen", Kind::Amount},      {"TOTAL", "", Kind::Total}};
    // The two Brisal layouts share these columns and differ only in the heading over `bombe`.
    auto brisal = [](const char* recibo) {
        return std::vector<Column>{
            {"AVALUO", "avaluo", Kind::Value},      {"PREDIAL", "impre", Kind::Amount},
            {"INT.PRED", "inimpre", Kind::Amount},  {"CAS", "cas", Kind::Amount},
            {"INT.CAS", "incon2", Kind::Amount},    {recibo, "bombe", Kind::Recibo},
            {"DESCUENTO", "descuen", Kind::Amount}, {"TOTAL", "", Kind::Total}};
    };
    const std::vector<Column> quemba{{"AVALUO", "avaluo", Kind::Value},
                                     {"PREDIAL", "impre", Kind::Amount},
                                     {"INT.PRED", "inimpre", Kind::Amount},
                                     {"CORPO", "corpo", Kind::Amount},
                                     {"INT.CORPO", "incon2", Kind::Amount},
                                     {"CAMIN", "camin", Kind::Amount},
                                     {"FONVI", "fonvi", Kind::Amount},
                                     {"REFOR", "refor", Kind::Amount},
                                     {"VIVI", "vivi", Kind::Amount},
                                     {"DSCTO", "descuen", Kind::Amount},
                                     {"TOTAL", "", Kind::Total}};
    const std::vector<Column> fiscar{
        {"AVALUO", "avaluo", Kind::Value},      {"PREDIAL", "impre", Kind::Amount},
        {"INTERES", "interes", Kind::Amount},   {"SOBTA", "sobta", Kind::Amount},
        {"SEG.VIG", "segvi", Kind::Amount},     {"RECIBO", "", Kind::Fee},
        {"DESCUENTO", "descuen", Kind::Amount}, {"TOTAL", "", Kind::Total}};
    const std::vector<const char*> corvenaTotal{"impre", "interes", "sobre", "recof", "descuen"};
    const std::vector<const char*> brisalTotal{"impre", "interes", "cas", "descuen", "bombe"};
    static const std::vector<Plain> layouts{
        {"recibocorvena", 20, 10, "TESKARA", "CORVENA", corvena, corvenaTotal, 141, false, true,
         false},
        {"recibocorvena1", 20, 10, "TESKARA", "CORVENA", corvena, corvenaTotal, 141, false, true,
         false},
        {"recibobrisal", 36, 10, "KELTURA", "BRISAL", brisal("RECIBO"), brisalTotal, 100, true,
         false, false},
        {"recibobrisal1", 20, 10, "KELTURA", "BRISAL", brisal("SOBRETASA"), brisalTotal, 100, true,
         false, false},
        {"reciboquemba1",
         20,
         10,
         "DORVIA",
         "QUEMBA",
         quemba,
         {"impre", "interes", "corpo", "camin", "fonvi", "refor", "vivi", "descuen"},
         100,
         true,
         false,
         false},
        {"recibofiscar",
         8,
         9,
         "OSTRANA",
         "FISCAR",
         fiscar,
         {"impre", "interes", "sobta", "segvi", "descuen"},
         100,
         true,
         false,
         true},
    };
    return layouts;
}

// The stationery fee of a tax year in Fiscar's receipts.
double fiscarFee(int ano) {
    // 2007 gives 0 and 2008 gives 1200.
    return ano >= 2008 ? 1200 : 0;
}

// Draws any layout of the table. `sums` and `width` run parallel to L.columns, so one index serves
// the heading, the value and the sum of a column.
void plainLayout(const Plain& L, const ClientCall& call) {
    Run run(call, L.name);
    TextFile& o = run.out;
    const size_t n = L.columns.size();
    std::vector<double> sums(n, 0);
    double number = 0;
    std::string lastCodpre;
    bool any = false;
    // Column widths: the widest of the heading and the usual picture.
    auto pictureOf = [&](const Column& c, double impre, double total, double avaluo) {
        // A fixed picture takes the place of the widening ones, whatever the kind or the size of
        // the value.
        if (L.fixedPicture) return std::string("####,###,###,###");
        switch (c.kind) {
            case Kind::Value:
                return std::string(valuePicture(avaluo));
            case Kind::Total:
                return std::string(totalPicture(total));
            case Kind::Recibo:
                return std::string("###,###.##");
            default:
                return std::string(amountPicture(impre));
        }
    };
    // Measured once with zeros, hence from the narrowest pictures: "PREDIAL" has 7 letters but its
    // picture "##,###,###" has 10, so the column is 10 wide.
    std::vector<size_t> width;
    for (const auto& c : L.columns)
        width.push_back(std::max(std::string_view(c.heading).size(), pictureOf(c, 0, 0, 0).size()));
    auto cell = [&](size_t i, const std::string& v) {
        // Right-aligns and puts one blank between columns. The casts keep the subtraction signed:
        // a value printed with a widened picture can be longer than its column, 11 places in one
        // of 10, and gives -1 instead of a huge count.
        o << " " << blanks(int(width[i]) - int(v.size())) << v;
    };
    const int indent = L.fiscar ? 0 : 1;
    auto lead = [&] {
        if (indent) o << " ";
    };

    text::Skeleton k;
    k.lineascuerpo = L.lineascuerpo;
    k.overflow = L.overflow;
    k.skipInactive = !run.payment;
    k.begin = [&](const Row& r) {
        std::fill(sums.begin(), sums.end(), 0);
        // The number comes from the receipt's first row; where the data has no numerorc, all
        // receipts share the consecutive of the call.
        number = r.has("numerorc") ? r.num("numerorc") : call.values.G_Consecutivo;
        lastCodpre = r.text("codpre");
        any = true;
    };
    k.header = [&](const Row& r) {
        if (!L.fiscar) o.end();
        o << E::DC2 << E::M << blanks(2) << "DEPARTAMENTO DE " << L.department;
        o.end();
        o << E::DC2 << E::M << blanks(2) << "MUNICIPIO DE " << L.municipality;
        o.end();
        o << E::DC2 << E::M << blanks(2) << "Impuesto Predial Unificado";
        o.end();
        o.end();
        // For number 123 Fiscar shows blanks before the digits, the others "00000123".
        const std::string shown = L.fiscar ? picture(number, "##########") : text::zeros(number, 8);
        o << E::DC2 << E::M << blanks(2) << "Recibo No. " << shown << blanks(15)
          << "Fecha: " << text::dmy(run.fecha);
        o.end();
        o << blanks(2) << "Predio No. " << r.text("codpre") << blanks(15)
          << "Cuenta :" << r.text("cuentapre");
        o.end();
        o << blanks(2) << "Hectareas: " << picture(r.num("hectareas"), "#####.##") << blanks(10)
          << "Metros" << picture(r.num("metros"), "###,###.##") << " mts" << blanks(10)
          << "Construida :" << picture(r.num("areaconst"), "####.##");
        o.end();
        o << blanks(2) << "Propietario: " << run.owner(r);
        o.end();
        o << blanks(2) << "Direccion: " << r.trimmed("direccion");
        o.end();
        o.end();
        o << repeat('-', L.rule);
        o.end();
        if (L.condensed) o << E::SI << E::P;
        lead();
        o << "  ";
        o.year();
        o << "  ";
        // Headings go through the same `cell` as the values, which is what keeps them over their
        // columns.
        for (size_t i = 0; i < n; ++i) cell(i, L.columns[i].heading);
        o.end();
        o << repeat('-', L.rule);
        o.end();
        if (!L.fiscar) o.end();
    };
    k.body = [&](const Row& r) {
        const double fee = L.fiscar ? fiscarFee(r.year()) : 0;
        // The fee is the starting value, so in Fiscar's receipts it is part of the total: for 2010
        // with impre 50000 and interes 2000 the total is 53200. For the other layouts it is 0.
        double total = fee;
        for (const char* f : L.total) total += r.num(f);
        if (L.condensed) o << E::SI << E::P;
        lead();
        o << "  " << text::zeros(r.year(), 4) << "  ";
        for (size_t i = 0; i < n; ++i) {
            const Column& c = L.columns[i];
            const double v = c.kind == Kind::Total ? total
                             : c.kind == Kind::Fee ? fee
                                                   : r.num(c.field);
            // Valuations of several years make no meaningful sum; theirs stays 0 and the footer
            // leaves the column blank.
            if (c.kind != Kind::Value) sums[i] += v;
            cell(i, picture(v, pictureOf(c, r.num("impre"), total, r.num("avaluo"))));
        }
        o.end();
        if (L.fiscar) o.end();
    };
    k.footer = [&](int) {
        // Relies on the Total column standing last in the layout.
        const double total = sums[n - 1];
        const std::string big = L.fixedPicture     ? "####,###,###,###"
                                : total > kBillion ? "###,###,###,###"
                                                   : "###,###,###";
        auto footRule = [&](int w) {
            if (!L.fiscar && L.name == std::string_view("reciboquemba1")) o << " ";
            o << repeat('-', w);
            o.end();
        };
        // The 150 at the end is left for recibobrisal1 and reciboquemba1.
        const int footerRule = L.name == std::string_view("recibocorvena") ||
                                       L.name == std::string_view("recibocorvena1")
                                   ? 141
                               : L.name == std::string_view("recibobrisal") ? 100
                               : L.fiscar                                   ? 142
                                                                            : 150;
        // True for recibobrisal alone, not for recibobrisal1. Its rows are condensed but its rules
        // and final amounts are not, so each of those lines sets the width again.
        const bool brisal = L.name == std::string_view("recibobrisal");
        if (brisal) o << E::DC2 << E::M;
        footRule(footerRule);
        if (L.condensed) o << E::SI << E::P;
        o << "TOTALES " << blanks(indent);
        for (size_t i = 0; i < n; ++i) {
            const Column& c = L.columns[i];
            if (c.kind == Kind::Value) {
                // The blank cell keeps the sums that follow under their own columns.
                o << " " << blanks(int(width[i]));
                continue;
            }
            // The sums of impre and of the total use the picture chosen from the total, as they
            // are the largest; the rest take one by kind.
            const bool main = c.kind == Kind::Total || std::string_view(c.field) == "impre";
            std::string v = picture(sums[i], main                     ? big
                                             : L.fixedPicture         ? "####,###,###,###"
                                             : c.kind == Kind::Recibo ? "###,###.##"
                                                                      : "###,###,###");
            // The picture's leading blanks are dropped first, so that `cell` can align the figure
            // to the column and not to the picture.
            cell(i, templates::trimmed(v));
        }
        o.end();
        if (brisal) o << E::DC2 << E::M;
        footRule(footerRule);
        o.end();
        const int at = brisal                                        ? 68
                       : L.fiscar                                    ? 101
                       : L.name == std::string_view("recibobrisal1") ? 107
                                                                     : 109;
        const bool quemba = L.name == std::string_view("reciboquemba1");
        if (brisal) o << E::DC2 << E::M;
        // reciboquemba1 shows the amounts that came with the call here and below; the other
        // layouts show the summed total in both lines.
        o << blanks(at) << "VALOR IMPUESTO: " << picture(quemba ? call.values.g_neto : total, big);
        o.end();
        if (brisal) o << E::DC2 << E::M;
        o << blanks(at) << "VALOR A PAGAR:  " << picture(quemba ? call.values.plata : total, big);
        o.end();
        // recibobrisal and Fiscar end after their amounts; only the layouts that go on from here
        // print LEMA1 and signature lines.
        if (brisal) {
            o.blankLines(8);
            return;
        }
        if (L.fiscar) {
            o.blankLines(5);
            return;
        }
        o.blankLines(3);
        if (quemba) {
            o << blanks(64) << "\"TESORERIA  MUNICIPAL\"";
            o.end();
            o << blanks(10) << run.texts.LEMA1;
            o.end();
            o.blankLines(2);
            o << blanks(10) << repeat('_', 30) << blanks(60) << repeat('_', 30);
            o.end();
            o << blanks(21) << "RECAUDO" << blanks(82) << "REVISO";
            o.end();
            o.blankLines(16);
            return;
        }
        o << blanks(10) << run.texts.LEMA1;
        o.end();
        o.blankLines(3);
        auto under = [&](const std::string& a, const std::string& b) {
            auto centred = [](std::string s) {
                // Centres a text in the 30 places under its signature line: 8 characters get 11
                // blanks on either side. Padding on the right as well keeps the second text under
                // the second line.
                s = s.substr(0, 30);
                const int left = (30 - int(xbase::utf8Length(s))) / 2;
                s = blanks(left) + s;
                return s + blanks(30 - int(xbase::utf8Length(s)));
            };
            o << blanks(10) << centred(a) << blanks(60) << centred(b);
            o.end();
        };
        o << blanks(10) << repeat('_', 30) << blanks(60) << repeat('_', 30);
        o.end();
        under(run.texts.FIRMA1, run.texts.FIRMA2);
        under(run.texts.CARGO1, run.texts.CARGO2);
        o.blankLines(15);
    };
    text::runSkeleton(o, run.rows, k);
    run.save();
    // Of this family only recibobrisal reports at the end of a billing run; the number is the last
    // one printed, or the given consecutive when there was no receipt.
    if (!run.payment && L.name == std::string_view("recibobrisal"))
        run.endMessages(LT::Last, any ? number : call.values.G_Consecutivo, lastCodpre);
}

}  // namespace

// The names given here are the ones by which a caller selects a layout. The first five have
// functions of their own; the rest come from the table, so a new plain layout needs no line here.
void registerTextLayouts(ClientPrograms& programs) {
    programs.add("recibotarmel1", recibotarmel1);
    programs.add("recibotarmel", recibotarmel);
    programs.add("recibovirala", recibovirala);
    programs.add("recibotenduy1", recibotenduy1);
    programs.add("recibomerlat", recibomerlat);
    // The lambda keeps a reference to p after the loop has ended, which holds only because
    // plainLayouts returns its static list by reference.
    for (const Plain& p : plainLayouts())
        programs.add(p.name, [&p](const ClientCall& call) { plainLayout(p, call); });
}

}  // namespace receipts
