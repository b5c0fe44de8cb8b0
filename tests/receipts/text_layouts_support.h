/*
 * Turns a short description of properties and years into the table the layouts read, runs a layout
 * over it and takes the written file apart again. `establecimiento` makes one row per property and
 * year, `TextLayouts::run` gives those rows to a registered layout and returns the bytes of
 * SALIDA.txt, and `crlfLines` and `amountsOf` reduce them to lines and numbers. Rates, earlier
 * interest and payments are rows added to tables in the data folder, so a test adds them before
 * the run that should see them. `values` and the messages in `ui` carry over from one run to the
 * next within a test.
 */
#pragma once
// Receipt data written by hand for the text layouts, and the file they write read back as lines.

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "receipts/client_layouts.h"
#include "receipts/text_receipt.h"
#include "receipts_support.h"

namespace receipts::testing {

struct YearRow {
    int ano;
    // Read only for columns that `establecimiento` does not fill itself; an entry for `ano`,
    // `cuenta`, `emision` or `numerorc` has no effect. Columns left out become 0.
    std::map<std::string, double> v;  // year columns by name
};

struct PropertyYears {
    std::string cuentapre;
    std::vector<YearRow> years;
    bool activo = true;
    // One number for the whole property, repeated on each of its year rows.
    double numerorc = 0;
    // The Ñ is there on purpose: it shows whether a layout converts its text to the printer's code
    // page.
    std::string apellidos = "PEÑA";
};

inline const std::vector<std::string>& allYearColumns() {
    static const std::vector<std::string> c{
        "interes", "ano",     "cas",    "impre",    "cuenta", "descuen",  "neto",
        "recof",   "inimpre", "incon2", "inimpre3", "incon3", "inimpre4", "incon4",
        "camin",   "bombe",   "aseo",   "barri",    "sobre",  "corpo",    "fonvi",
        "refor",   "vivi",    "sobta",  "segvi",    "recib",  "numerorc", "emision"};
    return c;
}

// Establecimiento over every year column any layout reads; without `numerorc` when `numbered`
// is false (as the payment print builds it).
inline DataTable establecimiento(const std::vector<PropertyYears>& props, bool numbered = true) {
    DataTable t;
    t.names = establecimientoColumns();
    for (const auto& c : allYearColumns())
        if (numbered || c != "numerorc") t.names.push_back(c);
    // Rows stay grouped by property in the order given. A property without years gives no row at
    // all, and an empty list gives a table with columns only.
    for (const auto& p : props)
        for (const auto& y : p.years) {
            std::vector<Value> row;
            // Walks `t.names` itself, so each value lands under its own column whatever the order
            // of the names. The code built for A0001 is 0101A0001000.
            for (const auto& c : t.names) {
                if (c == "nombres")
                    row.emplace_back("ANA");
                else if (c == "apellidos")
                    row.emplace_back(p.apellidos);
                else if (c == "direccion")
                    row.emplace_back("CALLE 5 # 4-32     ");
                else if (c == "codpre")
                    row.emplace_back("0101" + p.cuentapre + "000");
                else if (c == "cuentapre" || c == "cuenta")
                    row.emplace_back(p.cuentapre);
                else if (c == "nombre_pre")
                    row.emplace_back("LOTE " + p.cuentapre);
                else if (c == "numero_ide")
                    row.emplace_back(79000000.0);
                else if (c == "periodo" || c == "ano")
                    row.emplace_back(double(y.ano));
                else if (c == "avaluo")
                    row.emplace_back(1000000.0);
                else if (c == "metros")
                    row.emplace_back(120.0);
                else if (c == "areaconst")
                    row.emplace_back(80.0);
                else if (c == "hectareas")
                    row.emplace_back(0.0);
                else if (c == "activo")
                    row.emplace_back(p.activo);
                else if (c == "emision")
                    row.emplace_back(ymd(y.ano, 1, 15));
                else if (c == "numerorc")
                    row.emplace_back(p.numerorc);
                else {
                    // What is left are the year amounts, stored as doubles even when absent, so a
                    // layout can add them without meeting an empty value.
                    const auto it = y.v.find(c);
                    row.emplace_back(it == y.v.end() ? 0.0 : it->second);
                }
            }
            t.rows.push_back(std::move(row));
        }
    return t;
}

// Consecutive years that share the same amounts: years(2014, 2) gives 2014 and 2015.
inline std::vector<YearRow> years(int from, int count, std::map<std::string, double> v = {}) {
    std::vector<YearRow> out;
    for (int i = 0; i < count; ++i) out.push_back({from + i, v});
    return out;
}

inline std::string readBytes(const fs::path& p) {
    // Binary mode keeps CR LF as two bytes on every platform, which the line end checks depend on.
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The lines of a file ended by CR LF (the line ends taken away).
inline std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    // Steps over both bytes of the line end, so two in a row give an empty line, which the padding
    // checks count.
    for (size_t e; (e = bytes.find("\r\n", at)) != std::string::npos; at = e + 2)
        out.push_back(bytes.substr(at, e - at));
    // Text after the last CR LF still counts as a line; a file that ends in CR LF gets no extra
    // empty one.
    if (at < bytes.size()) out.push_back(bytes.substr(at));
    return out;
}

// The amounts a line shows, in order ("1,234" is 1234).
inline std::vector<double> amountsOf(const std::string& line) {
    std::vector<double> out;
    std::string cur;
    auto flush = [&] {
        // Needs at least one digit, so the full stop of "No." or a lone dash is dropped rather
        // than passed to stod, which would throw.
        if (cur.find_first_of("0123456789") != std::string::npos) out.push_back(std::stod(cur));
        cur.clear();
    };
    for (const char c : line) {
        // A minus counts only at the start of a number; inside one it ends it, so "123-4" gives
        // 123 and 4. A date such as 28/02/2015 gives three numbers, which moves the index of the
        // amounts after it.
        if ((c >= '0' && c <= '9') || c == '.' || (c == '-' && cur.empty()))
            cur += c;
        else if (c == ',' && !cur.empty())
            continue;
        else
            flush();
    }
    // Takes the number that runs up to the end of the line.
    flush();
    return out;
}

// Runs the real client layouts over rows written by hand. The rate and earlier interest tables are
// copied into the data folder for each test, so rows added by one test do not reach another.
class TextLayouts : public ReceiptFolder {
  protected:
    void SetUp() override {
        ReceiptFolder::SetUp();
        registerClientPrograms(programs);
        xbase::Table::copyFiles(programDir / "IPDIAAC.ORG", data() / "IPDIAAC.DBF");
        xbase::Table::copyFiles(programDir / "IPINTEAN.ORG", data() / "IPINTEAN.DBF");
    }
    // Runs `layout` over `rows` and gives the bytes of the file it wrote.
    std::string run(const std::string& layout, const DataTable& rows, bool payment = false,
                    std::vector<std::string> args = {}) {
        ReceiptData d;
        d.establecimiento = rows;
        // Set on every run, so a payment run does not turn the next billing run into a payment.
        // The other fields of `values` stay as the test left them.
        values.estaenpagos = payment;
        const ClientProgram* p = programs.find(layout);
        EXPECT_NE(p, nullptr) << layout;
        // An unknown layout name fails the test and returns no bytes, without calling through the
        // null pointer.
        if (!p) return {};
        (*p)(ClientCall{program, d, values, "SALIDA.txt", std::move(args)});
        return readBytes(data() / "SALIDA.txt");
    }
    // Both rates are percentages for the month `mes`: a `descuento` of 10 takes 10000 off a tax of
    // 100000.
    void addRate(int mes, double descuento, double intereses) {
        auto t = xbase::Table::open(data() / "IPDIAAC.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("mes"), Value(mes));
        t->put(r, t->fieldIndex("descuento"), Value(descuento));
        t->put(r, t->fieldIndex("intereses"), Value(intereses));
    }
    // The year is stored as text and is fixed at 2013, the earlier year the projection test asks
    // for.
    void setEarlierInterest(double porcentaje) {
        auto t = xbase::Table::open(data() / "IPINTEAN.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("periodo"), Value("2013"));
        t->put(r, t->fieldIndex("porcentaje"), Value(porcentaje));
    }
    // Marks the account's year as paid through a row of type CA, which the payment receipt looks
    // for before it grants the discount.
    void addPayment(const std::string& account, int year) {
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("apu_dir"), Value(account));
        t->put(r, t->fieldIndex("tipo"), Value("CA"));
        t->put(r, t->fieldIndex("prdopago"), Value(year));
    }
    // Everything since the last ui.clear(), in order. A test that checks positions after several
    // runs must clear first.
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : ui.messages()) out.push_back(m.text);
        return out;
    }

    ClientPrograms programs;
    ReceiptValues values;
};

}  // namespace receipts::testing
