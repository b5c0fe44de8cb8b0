#include "shell/parameters.h"

#include "platform/folders.h"
#include "platform/settings_file.h"
#include "shell/program.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace shell {

namespace {

// A stored value into a typed one; false (the typed value untouched) for another type.
bool take(const xbase::Value& v, double& out) {
    if (!v.isNumeric()) return false;
    out = v.num();
    return true;
}
bool take(const xbase::Value& v, std::string& out) {
    if (!v.isCharacter()) return false;
    out = v.str();
    return true;
}
bool take(const xbase::Value& v, xbase::Date& out) {
    if (!v.isDate()) return false;
    out = v.date();
    return true;
}
[[maybe_unused]] bool take(const xbase::Value& v, bool& out) {
    if (!v.isLogical()) return false;
    out = v.logical();
    return true;
}

constexpr const char* kRecordTable = "IPPARAME.DBF";

uint32_t firstRow(xbase::Table& t) {
    for (uint32_t r = 1, n = t.recordCount(); r <= n; ++r)
        if (!t.isDeleted(r)) return r;
    return 0;
}

void readRow(xbase::Table& t, uint32_t row, ParameterRecord& p) {
#define IP_READ(name, type, def, global) \
    if (int i = t.fieldIndex(#name); i >= 0) take(t.get(row, i), p.name);
    IP_PARAMETER_RECORD(IP_READ)
#undef IP_READ
}

}  // namespace

ParameterRecord ParameterRecord::read(const std::filesystem::path& dataFolder) {
    ParameterRecord p;
    auto t = xbase::Table::open(platform::resolveInFolder(dataFolder, kRecordTable),
                                xbase::OpenMode::Shared);
    if (uint32_t row = firstRow(*t)) readRow(*t, row, p);
    return p;
}

ParameterRecord ParameterRecord::update(const std::filesystem::path& dataFolder,
                                        const std::function<void(ParameterRecord&)>& change) {
    auto t = xbase::Table::open(platform::resolveInFolder(dataFolder, kRecordTable),
                                xbase::OpenMode::Shared);
    ParameterRecord before;
    uint32_t row = firstRow(*t);
    bool added = false;
    if (!row) {
        row = t->appendBlank();
        added = true;
    }
    if (!t->lockRecord(row)) throw xbase::Error(xbase::ErrorCode::Locked, kRecordTable);
    struct Unlock {
        xbase::Table& t;
        uint32_t row;
        ~Unlock() { t.unlockRecord(row); }
    } unlock{*t, row};
    if (!added) readRow(*t, row, before);
    ParameterRecord after = before;
    change(after);
#define IP_WRITE(name, type, def, global)                                             \
    if (int i = t->fieldIndex(#name); i >= 0 && (added || after.name != before.name)) \
        t->put(row, i, xbase::Value(after.name));
    IP_PARAMETER_RECORD(IP_WRITE)
#undef IP_WRITE
    return after;
}

void ParameterRecord::publish(Program& program) const {
#define IP_PUBLISH(name, type, def, global) \
    if (*global) program.set(global, xbase::Value(name));
    IP_PARAMETER_RECORD(IP_PUBLISH)
#undef IP_PUBLISH
}

#define IP_LOAD_VALUE(name, type, def) \
    if (auto v = f.get(#name)) take(*v, s.name);
#define IP_SAVE_VALUE(name, type, def) f.set(#name, xbase::Value(name));
#define IP_PUBLISH_VALUE(name, type, def) program.set(#name, xbase::Value(name));
#define IP_DEFINE_SETTINGS(Struct, file, VALUES)                                             \
    Struct Struct::load(const std::filesystem::path& dataFolder) {                           \
        Struct s;                                                                            \
        auto f = platform::SettingsFile::load(platform::resolveInFolder(dataFolder, kFile)); \
        VALUES(IP_LOAD_VALUE)                                                                \
        return s;                                                                            \
    }                                                                                        \
    void Struct::save(const std::filesystem::path& dataFolder) const {                       \
        platform::SettingsFile f;                                                            \
        VALUES(IP_SAVE_VALUE)                                                                \
        f.save(platform::resolveInFolder(dataFolder, kFile));                                \
    }                                                                                        \
    void Struct::publish(Program& program) const {                                           \
        VALUES(IP_PUBLISH_VALUE)                                                             \
    }                                                                                        \
    bool Struct::exists(const std::filesystem::path& dataFolder) {                           \
        return platform::findInFolder(dataFolder, kFile).has_value();                        \
    }
IP_SETTINGS_FILES(IP_DEFINE_SETTINGS)
#undef IP_DEFINE_SETTINGS

LayoutTexts LayoutTexts::load(const std::filesystem::path& dataFolder, std::string_view layout) {
    LayoutTexts s;
    auto f = platform::SettingsFile::load(
        platform::resolveInFolder(dataFolder, std::string(layout) + ".mem"));
    IP_LAYOUT_TEXTS(IP_LOAD_VALUE)
    return s;
}

void LayoutTexts::save(const std::filesystem::path& dataFolder, std::string_view layout) const {
    platform::SettingsFile f;
    IP_LAYOUT_TEXTS(IP_SAVE_VALUE)
    f.save(platform::resolveInFolder(dataFolder, std::string(layout) + ".mem"));
}

}  // namespace shell
