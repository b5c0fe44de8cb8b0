#include "shell/table_set.h"

#include <algorithm>
#include <system_error>

#include "platform/folders.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/order.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace shell {

namespace fs = std::filesystem;
using xbase::OpenMode;
using xbase::Table;

namespace {

std::unique_ptr<Table> openExclusive(const fs::path& path, const std::string& name) {
    try {
        return Table::open(path, OpenMode::Exclusive, xbase::LockPolicy{.retries = 0});
    } catch (const xbase::Error& e) {
        if (e.code() == xbase::ErrorCode::InUse || e.code() == xbase::ErrorCode::Locked)
            throw TableBusy(name);
        throw;
    }
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

const std::vector<std::string> kUserTables = {"IPPASSWO", "IPUSUARI", "IPREGIST"};
const std::vector<std::string> kStaging = {"IPDIR", "IPTRACON", "IPTRAPRE", "IPTRABAN"};

}  // namespace

const std::vector<std::string>& setupList() {
    static const std::vector<std::string> list = {
        "IPDESCAN", "IPAVALUO", "IPDESCAN", "IPESTRAT", "IPFCHVEN", "IPFCTRA",  "IPFPARAM",
        "IPINTEAN", "IPMAE",    "IPMLQPRV", "IPOTRPRO", "IPPARAME", "IPPRRIDA", "IPSECTOR",
        "IPTABLAS", "IPTIPPRE", "IPTRAIDC", "IPZONAS",  "IPCONCEP", "IPCONSEC", "IPDIAAC",
        "IPEBADE",  "IPFRMPGO", "IPCONAVA", "IPCAMFAC", "IPFCTRA",  "IPMAECON", "IPIMPRE",
        "IPCAS",    "IPRECOF",  "IPPASSWO", "IPUSUARI", "IPREGIST"};
    return list;
}

const std::vector<std::string>& reorganiseList() {
    static const std::vector<std::string> list = {
        "IPMAE",    "IPAVALUO", "IPMLQPRV", "IPPARAME", "IPDESESP", "IPCONLIQ",
        "IPLIQBAS", "IPRECIBO", "IPTRASAL", "KVTMPREF", "IPPASSWO", "IPUSUARI",
        "IPREGIST", "IPTRAIDC", "IPFRMPGO", "IPDISTRI", "IPCONSEP", "IPEBADE"};
    return list;
}

const std::vector<std::string>& tagTables() {
    static const std::vector<std::string> list = {"IPMAE",    "IPMAECON", "IPESTRAT", "IPOTRPRO",
                                                  "IPCONCEP", "IPPRRIDA", "IPZONAS",  "IPSECTOR",
                                                  "IPINTEAN", "IPDESCAN", "IPPASSWO", "IPUSUARI",
                                                  "IPREGIST", "IPTRAIDC", "IPAVALUO", "IPCONSEC"};
    return list;
}

const std::vector<std::pair<std::string, std::string>>& replacedFiles() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"IPDIR.DBT", "IPDIR.DBT"},       {"IPDIR.ORG", "IPDIR.DBF"},
        {"IPTRACON.ORG", "IPTRACON.DBF"}, {"IPTRAPRE.ORG", "IPTRAPRE.DBF"},
        {"IPTRABAN.ORG", "IPTRABAN.DBF"}, {"KVAUTO.PAN", "KVAUTO.PAN"},
        {"ICTRABAN.ORG", "FORMATO1.NTX"}, {"ICTRABAN.ORG", "FORMATOS.CDX"},
        {"ICTRABAN.ORG", "FORMATOS.DBF"}, {"ICTRABAN.ORG", "FORMATOS.NTX"}};
    return list;
}

bool addMissingField(const fs::path& dataFolder, std::string_view table,
                     const xbase::FieldDef& field) {
    auto path = platform::findInFolder(dataFolder, std::string(table) + ".DBF");
    if (!path) return true;
    try {
        xbase::LockPolicy once;
        once.retries = 0;
        if (Table::open(*path, xbase::OpenMode::Shared, once)->hasField(field.name)) return true;
        Table::open(*path, xbase::OpenMode::Exclusive, once)->addFields({field});
        return true;
    } catch (const xbase::Error&) {
        return false;
    }
}

void crea_fic(const fs::path& templateFile, const fs::path& tableIn) {
    fs::path table = platform::resolveInFolder(tableIn.parent_path(), tableIn.filename().string());
    if (!fs::exists(table)) Table::copyFiles(templateFile, table);
    xbase::FieldList extra;
    {
        auto tpl = Table::open(templateFile, OpenMode::ReadOnly);
        auto current = Table::open(table, OpenMode::ReadOnly);
        const auto& tf = tpl->fields();
        for (size_t i = current->fields().size(); i < tf.size(); ++i) {
            xbase::FieldDef f = tf[i];
            if (f.type != 'N' && f.type != 'F') f.decimals = 0;
            f.offset = 0;
            f.flags = 0;
            extra.push_back(f);
        }
    }
    if (extra.empty()) return;
    openExclusive(table, upper(table.stem().string()))->addFields(extra);
}

TableSet::TableSet(Program& program, const std::vector<templates::TemplateDef>& defs)
    : program_(program), defs_(defs) {}

fs::path TableSet::templatePath(const std::string& file) const {
    return platform::resolveInFolder(program_.programFolder(), file);
}

fs::path TableSet::tablePath(const std::string& table) const {
    return platform::resolveInFolder(program_.dataFolder(), table + ".DBF");
}

void TableSet::busy(const std::string& table, const std::string& notDone) {
    program_.ui().message(
        {"La tabla " + table +
             " está abierta en otra estación de trabajo.\r\nNo se realizó: " + notDone,
         kTitle, Icon::Stop});
}

bool TableSet::templatesPresent(const std::vector<std::string>& files, const std::string& notDone) {
    for (const auto& f : files) {
        if (!platform::findInFolder(program_.programFolder(), f).has_value()) {
            program_.ui().message({"No se encuentra la plantilla " +
                                       (program_.programFolder() / f).string() +
                                       "\r\nNo se realizó: " + notDone,
                                   kTitle, Icon::Stop});
            return false;
        }
    }
    return true;
}

bool TableSet::tablesFree(const std::vector<std::string>& tables, const std::string& notDone) {
    for (const auto& t : tables) {
        fs::path path = tablePath(t);
        if (!fs::exists(path)) continue;
        try {
            openExclusive(path, t);
        } catch (const TableBusy&) {
            busy(t, notDone);
            return false;
        } catch (const xbase::Error& e) {
            // A damaged index file is the reindex pass's to build again; it asks for the table
            // alone then.
            if (e.code() != xbase::ErrorCode::DamagedIndex) throw;
        }
    }
    return true;
}

bool TableSet::setupPass() {
    std::vector<std::string> needed;
    for (const auto& t : setupList()) needed.push_back(t + ".ORG");
    for (const auto& t : reorganiseList()) needed.push_back(t + ".ORG");
    for (const auto& [from, to] : replacedFiles()) needed.push_back(from);
    const std::string notDone = "la creación de las tablas de " + program_.g_camino();
    if (!templatesPresent(needed, notDone)) return false;
    std::vector<std::string> changed = reorganiseList();
    changed.insert(changed.end(), kStaging.begin(), kStaging.end());
    if (!tablesFree(changed, notDone)) return false;
    try {
        for (const auto& t : setupList()) {
            if (!platform::findInFolder(program_.dataFolder(), t + ".DBF").has_value())
                Table::copyFiles(templatePath(t + ".ORG"), program_.dataFolder() / (t + ".DBF"));
        }
        reorganise();
    } catch (const TableBusy& e) {
        busy(e.table(), notDone);
        return false;
    }
    program_.ui().message({"Proceso finalizado", kTitle, Icon::None});
    // The tables are whole without their tags: a reindex that stopped has said so, and the
    // menu's Reindexar builds them later.
    if (reindex()) program_.ui().message({"Proceso Finalizado", kTitle, Icon::None});
    return true;
}

bool TableSet::IMP52(bool pregunta) {
    if (pregunta && !program_.ui().ask("Desea Reorganizar")) return false;
    std::vector<std::string> needed;
    for (const auto& t : reorganiseList()) needed.push_back(t + ".ORG");
    for (const auto& [from, to] : replacedFiles()) needed.push_back(from);
    const std::string notDone = "la reorganización de las tablas";
    if (!templatesPresent(needed, notDone)) return false;
    std::vector<std::string> changed = reorganiseList();
    changed.insert(changed.end(), kStaging.begin(), kStaging.end());
    if (!tablesFree(changed, notDone)) return false;
    try {
        reorganise();
    } catch (const TableBusy& e) {
        busy(e.table(), notDone);
        return false;
    }
    program_.ui().message({"Proceso finalizado", kTitle, Icon::None});
    return true;
}

void TableSet::reorganise() {
    fs::path data = program_.dataFolder();
    for (const auto& t : reorganiseList()) {
        bool user = std::find(kUserTables.begin(), kUserTables.end(), t) != kUserTables.end();
        if (user && platform::findInFolder(data, t + ".DBF").has_value()) continue;
        crea_fic(templatePath(t + ".ORG"), data / (t + ".DBF"));
    }
    replaceTableFiles("IPDIR.ORG", "IPDIR");
    for (const char* t : {"IPTRACON", "IPTRAPRE", "IPTRABAN"})
        replaceTableFiles(std::string(t) + ".ORG", t);
    for (const auto& [from, to] : replacedFiles()) {
        if (from.starts_with("IPDIR") || from.starts_with("IPTRA")) continue;
        fs::copy_file(templatePath(from), platform::resolveInFolder(data, to),
                      fs::copy_options::overwrite_existing);
    }
}

// A staging or payer table is taken in exclusive use while its files are replaced, so the lines
// of a posting in flight are never thrown away under it.
void TableSet::replaceTableFiles(const std::string& from, const std::string& to) {
    fs::path data = program_.dataFolder();
    std::unique_ptr<Table> held;
    fs::path target = tablePath(to);
    if (fs::exists(target)) held = openExclusive(target, to);
    fs::path fresh = data / (to + "_N.DBF");
    Table::copyFiles(templatePath(from), fresh);
    for (const char* ext : {".DBT", ".FPT"}) {
        fs::path memo = data / (to + "_N" + ext);
        if (fs::exists(memo)) fs::rename(memo, platform::resolveInFolder(data, to + ext));
    }
    fs::rename(fresh, target);
}

void TableSet::buildTags(const std::string& table) {
    const templates::TemplateDef* def = templates::findTable(defs_, table);
    if (!def || def->tags.empty()) return;
    std::unique_ptr<Table> t;
    try {
        t = openExclusive(tablePath(table), table);
    } catch (const xbase::Error& e) {
        // An index file cut short or damaged: the table is whole, and its tags are built
        // again from the template's list.
        if (e.code() != xbase::ErrorCode::DamagedIndex) throw;
        xbase::discardStructuralIndex(tablePath(table));
        t = openExclusive(tablePath(table), table);
    }
    xbase::IndexSet* set = t->indexes();
    if (!set) set = &xbase::createStructuralIndex(*t);
    for (const auto& tag : def->tags) set->createTag(tag.name, tag.expression);
}

bool TableSet::reindex() {
    const std::string notDone = "la reindexación de las tablas";
    for (const auto& t : tagTables()) {
        if (!platform::findInFolder(program_.dataFolder(), t + ".DBF").has_value()) {
            program_.ui().message({"No se encuentra la tabla " + tablePath(t).string() +
                                       "\r\nNo se realizó: " + notDone,
                                   kTitle, Icon::Stop});
            return false;
        }
    }
    if (!tablesFree(tagTables(), notDone)) return false;
    try {
        for (const auto& t : tagTables()) buildTags(t);
        for (const auto& t : tagTables()) openExclusive(tablePath(t), t)->pack();
    } catch (const TableBusy& e) {
        busy(e.table(), notDone);
        return false;
    } catch (const xbase::Error& e) {
        indexFailed(e, notDone);
        return false;
    }
    return true;
}

void TableSet::indexFailed(const std::exception& e, const std::string& notDone) {
    program_.ui().message({std::string("No se pudieron construir los índices: ") + e.what() +
                               "\r\nNo se realizó: " + notDone,
                           kTitle, Icon::Stop});
}

bool TableSet::IMP53(bool pregunta) {
    if (pregunta && !program_.ui().ask("Desea Reindexar los archivos")) return false;
    if (!reindex()) return false;
    program_.ui().message({"Proceso Finalizado", kTitle, Icon::None});
    return true;
}

namespace {

const std::vector<std::string> kInterestCodes = {"in_prc",   "in_prdo", "in_prd",
                                                 "in_prdoc", "in_prco", "in_prcoc"};
const std::vector<std::string> kPreviousCodes = {"an_prc",   "an_prdo", "an_prd",
                                                 "an_prdoc", "an_prco", "an_prcoc"};

bool hasField(const fs::path& table, std::string_view field) {
    return Table::open(table, OpenMode::ReadOnly)->hasField(field);
}

// Adds the fields of the group that the table lacks, in the group's order; text of 40.
void addMissing(const fs::path& path, const std::string& name,
                const std::vector<std::string>& group) {
    auto t = openExclusive(path, name);
    xbase::FieldList add;
    for (const auto& f : group)
        if (!t->hasField(f)) add.push_back(xbase::makeField(f, 'C', 40));
    if (!add.empty()) t->addFields(add);
}

}  // namespace

bool TableSet::upgrades() {
    const std::string structure =
        "La Estructura de la Base de Datos ha Cambiado \rEl Programa procederá a Crear los "
        "nuevos Campos\rEste Proceso durará algunos segundos ...Espere Porfavor";
    fs::path lines = tablePath("IPMLQPRV");
    fs::path ledger = tablePath("IPTRAIDC");
    for (const char* t : {"IPMLQPRV", "IPTRAIDC", "IPEBADE", "IPMAE"}) {
        if (!fs::exists(tablePath(t))) {
            program_.ui().message({"No se encuentra la tabla " + tablePath(t).string() +
                                       "\r\nNo se realizó: la actualización de la estructura "
                                       "de las tablas",
                                   kTitle, Icon::Stop});
            return false;
        }
    }
    try {
        for (int group = 0; group < 2; ++group) {
            const auto& fields = group == 0 ? kInterestCodes : kPreviousCodes;
            if (hasField(lines, fields.front())) continue;
            const std::string notDone =
                "la creación de los campos " + joined(fields) + " en IPMLQPRV e IPTRAIDC";
            if (!tablesFree({"IPMLQPRV", "IPTRAIDC"}, notDone)) return false;
            program_.ui().message({structure, std::nullopt, Icon::Exclamation});
            addMissing(lines, "IPMLQPRV", fields);
            addMissing(ledger, "IPTRAIDC", fields);
            if (group == 1)
                program_.ui().message(
                    {"Revisar los Códigos Presupuestales de Vigencia Actual, Anterior e "
                     "Intereses\r" +
                         std::string(16, ' ') + "En Devodu--->Edición de Tablas--->TABCO\r" +
                         std::string(11, ' ') + "Para una Correcta Integración con Presupuesto",
                     kTitle, Icon::Exclamation});
        }
        fs::path boxes = tablePath("IPEBADE");
        if (!hasField(boxes, templates::IPEBADE::recibo)) {
            if (!tablesFree({"IPEBADE"}, "la creación del campo recibo en IPEBADE")) return false;
            openExclusive(boxes, "IPEBADE")->addFields({xbase::makeField("recibo", 'L')});
        }
        // The register is taken for itself only when a field is missing, so a normal start
        // never locks the other workstations out.
        fs::path reg = tablePath("IPMAE");
        bool needPersona = !hasField(reg, templates::IPMAE::persona);
        bool needDigveri = !hasField(reg, templates::IPMAE::digveri);
        if (needPersona || needDigveri) {
            const std::string notDone = "la creación de los campos persona y digveri en IPMAE";
            if (!tablesFree({"IPMAE"}, notDone)) return false;
            auto t = openExclusive(reg, "IPMAE");
            xbase::FieldList add;
            if (needPersona) add.push_back(xbase::makeField("persona", 'N', 1));
            if (needDigveri) add.push_back(xbase::makeField("digveri", 'N', 1));
            t->addFields(add);
            // The fill is all or nothing: a start that dies in it leaves no half-filled rows.
            xbase::Transaction txn;
            txn.add(*t);
            // The two new fields stand at the end of an older register, not where the template
            // has them.
            int tipo = templates::fieldIn(*t, templates::IPMAE::tipo_ident);
            int numero = templates::fieldIn(*t, templates::IPMAE::numero_ide);
            int persona = templates::fieldIn(*t, templates::IPMAE::persona);
            int digveri = templates::fieldIn(*t, templates::IPMAE::digveri);
            for (uint32_t r = 1, n = t->recordCount(); r <= n; ++r) {
                xbase::Value kind = tipo >= 0 ? t->get(r, tipo) : xbase::Value(0);
                double k = kind.isNumeric() ? kind.num() : 0;
                if (needPersona) t->put(r, persona, xbase::Value(k));
                if (needDigveri) {
                    int digit = 0;
                    if (k == 2 && numero >= 0) {
                        xbase::Value id = t->get(r, numero);
                        if (auto dv = Nit_DV(id.isNumeric() ? id : xbase::Value(0), program_))
                            digit = static_cast<int>(dv->num());
                    }
                    t->put(r, digveri, xbase::Value(digit));
                }
            }
            txn.commit();
            t->flush();
        }
    } catch (const TableBusy& e) {
        busy(e.table(), "la actualización de la estructura de " + e.table());
        return false;
    }
    return true;
}

bool TableSet::createUserTables() {
    fs::path data = program_.dataFolder();
    if (platform::findInFolder(data, "IPPASSWO.DBF").has_value()) return true;
    std::vector<std::string> needed;
    for (const auto& t : kUserTables) needed.push_back(t + ".ORG");
    const std::string notDone = "la creación de las tablas de usuarios";
    if (!templatesPresent(needed, notDone)) return false;
    if (!tablesFree(kUserTables, notDone)) return false;
    try {
        for (const auto& t : kUserTables) Table::copyFiles(templatePath(t + ".ORG"), tablePath(t));
        for (const auto& t : kUserTables) buildTags(t);
    } catch (const TableBusy& e) {
        busy(e.table(), notDone);
        return false;
    } catch (const xbase::Error& e) {
        indexFailed(e, "los índices de las tablas de usuarios");
    }
    return true;
}

}  // namespace shell
