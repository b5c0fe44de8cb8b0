/*
 * Runs the property register window: three pages of boxes over the current IPMAE record, a
 * valuation grid, a picture and the co-owners. box() ties each control to a field through
 * bindings_; showRow() copies the record to the screen and gatherRow() copies it back. The record
 * bar holds the add and edit modes, and refreshControls() opens or locks the controls to match.
 * Saving runs in a fixed order: readable text, gathering, required fields, then the register's
 * save. eventFilter() adds the key and focus rules, and leaving during an edit asks first.
 */
#include "register/ui/frmfichas.h"

#include <optional>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "classlib/pick_list.h"
#include "classlib/protocol.h"
#include "classlib/targets.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/txtbtns.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "register/ui/auxiliares.h"
#include "register/ui/frmbuscar.h"
#include "register/ui/otrosprop.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/error.h"

namespace reg::ui {

namespace M = templates::IPMAE;

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Zero is shown as a blank box, and readNumber() reads a blank as zero, so the value survives the
// trip both ways.
QString numberText(double v, int decimals) {
    if (v == 0) return {};
    return QString::number(v, 'f', decimals);
}

// Day first with leading zeros: 5 March 2024 gives "05/03/2024", and parseDate() reads the same
// order.
QString dateText(const xbase::Date& d) {
    if (d.empty()) return {};
    int y, m, dd;
    d.toYmd(y, m, dd);
    return QString("%1/%2/%3")
        .arg(dd, 2, 10, QChar('0'))
        .arg(m, 2, 10, QChar('0'))
        .arg(y, 4, 10, QChar('0'));
}

// An empty date is returned for blank and for wrong text alike, so a caller that must tell them
// apart has to look at the text too, as unreadableBox() does.
xbase::Date parseDate(const QString& text) {
    const QStringList p = text.trimmed().split('/');
    if (p.size() != 3) return {};
    bool a, b, c;
    int d = p[0].toInt(&a), m = p[1].toInt(&b), y = p[2].toInt(&c);
    if (!a || !b || !c || m < 1 || m > 12 || d < 1 || d > 31 || y < 1) return {};
    const xbase::Date date = xbase::Date::fromYmd(y, m, d);
    // The day is converted back and compared because the range test above lets through days that
    // the month does not have.
    int yy, mm, dd;
    date.toYmd(yy, mm, dd);
    return yy == y && mm == m && dd == d ? date : xbase::Date{};  // 31/02 is no date
}

// What a number or date box is called on screen, for the message that refuses its text.
QString boxCaption(const QString& name) {
    static const std::pair<const char*, const char*> captions[] = {
        {"txtCuotas", "Cuotas"},
        {"txtNumero_ide", "Número de Identificación"},
        {"txtDigveri", "Dígito de Verificación"},
        {"txtHectareas", "Hectareas"},
        {"txtMetros", "Metros"},
        {"txtAreaconst", "Area construida"},
        {"txtAcuerdopag", "Fecha acuerdo de pago"}};
    for (const auto& [box, caption] : captions)
        if (name == box) return caption;
    // A box outside the list is called by its name without the first three letters: "txtMail"
    // becomes "Mail".
    return name.mid(3);
}

// A number box's text as the field takes it (the comma is a decimal point); nothing when it
// holds no number. Blank is zero.
std::optional<double> readNumber(const QString& text) {
    // "12,5" is read as 12.5, while "1,234.5" becomes "1.234.5" and is no number. The grid's
    // readAmount() treats the comma differently.
    QString t = text.trimmed().replace(',', '.');
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The valuation grid's cells take digits only in "Año" and an amount in "Avaluo".
class ValuationDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Column 0 takes up to four digits; column 1 takes "1,250.75" but not "1.2.3". Both
            // patterns also allow an empty cell, so completeness is tested later by
            // unreadableValuation().
            const QString pattern = index.column() == 0 ? "\\d{0,4}" : "[\\d,]*(\\.\\d{0,2})?";
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
        }
        return w;
    }
};

// A grid cell's amount (thousands separators allowed); nothing when it holds no number.
std::optional<double> readAmount(const QString& text) {
    // Commas are dropped here, so "1,234.5" gives 1234.5; readNumber() would refuse the same text.
    QString t = text.trimmed().remove(',');
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QWidget* optionGroup(QWidget* parent, const char* name, QButtonGroup*& group,
                     const QStringList& captions) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(4, 2, 4, 2);
    group = new QButtonGroup(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i], box);
        r->setObjectName(QString("Option%1").arg(i + 1));
        // Button ids start at 1 because the field stores 1 for the first option; 0 in the field
        // then means that none is chosen.
        group->addButton(r, i + 1);
        l->addWidget(r);
    }
    return box;
}

void setOption(QButtonGroup* g, int value) {
    // An exclusive group does not let its checked button be cleared, so exclusivity is lifted
    // while the marks are set. A value such as 0, which matches no id, then leaves all buttons
    // unmarked.
    g->setExclusive(false);
    for (QAbstractButton* b : g->buttons()) b->setChecked(g->id(b) == value);
    g->setExclusive(true);
}

}  // namespace

FrmFichas::FrmFichas(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services), context_(services.program.dataFolder()) {
    setObjectName("frmfichas");
    setWindowTitle("Predios");
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // The purpose stays set while the window lives; lookup() borrows and restores it, and the
    // destructor clears it.
    services_.protocol().setF4de(classlib::purpose::Estrato);

    xbase::WorkArea& mae = context_.use(std::string(M::kTable));
    register_ = std::make_unique<PropertyRegister>(context_, services_.program.workingYear());
    // The register object was just built over the same context, so the property table is made the
    // selected area again.
    context_.select(mae.alias());

    auto* layout = new QVBoxLayout(this);
    txtbtns_ = new classlib::ui::TxtBtns(this);
    layout->addWidget(txtbtns_);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("Pageframe1");
    layout->addWidget(pages_);

    // The pages are built before the record bar exists, which is why the code used by both reaches
    // the table through context_ and tests bar_ for null.
    buildPropertyPage();
    buildOwnerPage();
    buildAuxiliaryPage();
    connectControls();

    // The bar is given this window, whose methods work on the controls, so it is made after the
    // pages.
    bar_ = std::make_unique<classlib::RecordBar>(context_, mae.alias(), services_.ui, *this);
    // Two buttons serve two purposes each: outside an edit they start a new record or an edit, and
    // during one they save or undo.
    txtbtns_->onAdd = [this] { bar_->editMode() ? grabar() : nuevo(); };
    txtbtns_->onEdit = [this] { bar_->editMode() ? deshacer() : editar(); };
    txtbtns_->onDelete = [this] { borrar(); };
    txtbtns_->onFind = [this] { buscar(); };
    txtbtns_->onPrint = [this] { imprimir(); };
    txtbtns_->onExit = [this] { close(); };
    txtbtns_->setBar(bar_.get());
    installAuxiliaryPage(services_, *this);
    refreshControls();
    desk::enterMovesOn(this);
    resize(900, 620);
}

// Page 1: the property, its picture and its valuation grid.
void FrmFichas::buildPropertyPage() {
    auto* page1 = new QWidget;
    page1->setObjectName("Page1");
    pages_->addTab(page1, "DATOS DEL PREDIO");
    auto* g1 = new QGridLayout(page1);
    auto* f1 = new QFormLayout;
    g1->addLayout(f1, 0, 0, 2, 1);
    codpre_ = box(page1, "txtCodpre", std::string(M::codpre));
    // The property number is digits only, up to 15.
    codpre_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("\\d{0,15}"), codpre_));
    f1->addRow("Número de Predio ", codpre_);
    cuentapre_ = box(page1, "txtCuentapre", std::string(M::cuentapre));
    // The account is not typed: nuevo() takes it from the register, and the box just displays it.
    cuentapre_->setEnabled(false);
    f1->addRow("Cuenta", cuentapre_);
    QLineEdit* barras = box(page1, "txtCod_barras", std::string(M::cod_barras));
    barras->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,15}"), barras));
    f1->addRow("Codigo de Barras", barras);
    f1->addRow("Nombre del Predio",
               box(page1, "txtNombre_pre", std::string(M::nombre_pre), -1, true));
    f1->addRow("Dirección del Predio",
               box(page1, "txtDireccion", std::string(M::direccion), -1, true));
    for (auto [name, field, caption] : {std::tuple{"txtZona", M::zona, "Zona"},
                                        {"txtSector", M::sector, "Sector"},
                                        {"txtTipo_pre", M::tipo_pre, "Tipo_pre"},
                                        {"txtEstrato", M::estrato, "Estrato"}}) {
        QLineEdit* b = box(page1, name, std::string(field), -1, true);
        b->setToolTip("F4: tabla de códigos");
        // eventFilter() recognises F4 by membership in this list, and lookup() then chooses the
        // code table by the box's name, so a new box needs an entry in both places.
        lookups_.push_back(b);
        f1->addRow(caption, b);
    }
    // The hidden box receives the code when the estrato look-up writes its description to the
    // visible one; being bound like the others, it is saved with the record.
    codEstrat_ = box(page1, "txtCod_estrat", std::string(M::cod_estrat));
    codEstrat_->hide();
    optClase_ = optionGroup(page1, "optClase_pre", clase_, {"Urbano", "Rural"});
    f1->addRow("Clase de Predio", optClase_);
    activo_ = new QCheckBox("Activo", page1);
    activo_->setObjectName("chkActivo");
    f1->addRow("", activo_);
    QLineEdit* cuotas = box(page1, "txtCuotas", std::string(M::cuotas), 0);
    // Replaces the validator that box() set for a whole number, which would have allowed a minus
    // sign and any length.
    cuotas->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,2}"), cuotas));
    // Enter in the last box of the property page goes on to the owner page.
    cuotas->setProperty(desk::kOwnEnter, true);
    cuotas->installEventFilter(this);
    f1->addRow("Cuotas", cuotas);

    buildValuationSide(page1, g1);
}

void FrmFichas::buildValuationSide(QWidget* page1, QGridLayout* g1) {
    picture_ = new QLabel(page1);
    picture_->setObjectName("Image1");
    picture_->setFixedSize(220, 150);
    picture_->setFrameShape(QFrame::Box);
    picture_->setAlignment(Qt::AlignCenter);
    // The picture is stretched to the label's 220 by 150 whatever its own proportions are.
    picture_->setScaledContents(true);
    g1->addWidget(picture_, 0, 1);
    auto* side = new QVBoxLayout;
    cmdFoto_ = new QPushButton("Foto...", page1);
    cmdFoto_->setObjectName("cmdFoto");
    side->addWidget(cmdFoto_);
    auto* gridLabel = new QLabel("Tabla de Avaluos", page1);
    side->addWidget(gridLabel);
    grid_ = new QTableWidget(0, 2, page1);
    grid_->setObjectName("Grid1");
    grid_->setHorizontalHeaderLabels({"Año", "Avaluo"});
    grid_->setItemDelegate(new ValuationDelegate(grid_));
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    grid_->setProperty(desk::kOwnEnter, true);
    side->addWidget(grid_);
    command5_ = new QPushButton("+", page1);
    command5_->setObjectName("command5");
    command5_->setToolTip("Nuevo");
    command5_->setEnabled(false);
    side->addWidget(command5_);
    g1->addLayout(side, 1, 1);
}

// Page 2: the owner and the co-owners.
void FrmFichas::buildOwnerPage() {
    auto* page2 = new QWidget;
    page2->setObjectName("Page2");
    pages_->addTab(page2, "DATOS PROPIETARIO");
    auto* v2 = new QVBoxLayout(page2);
    label1_ = new QLabel(page2);
    label1_->setObjectName("Label1");
    QFont bold = label1_->font();
    bold.setBold(true);
    label1_->setFont(bold);
    v2->addWidget(label1_);
    auto* f2 = new QFormLayout;
    v2->addLayout(f2);
    QLineEdit* apellidos = box(page2, "txtApellidos", std::string(M::apellidos), -1, true);
    QLineEdit* nombres = box(page2, "txtNombres", std::string(M::nombres), -1, true);
    // The filter passes the keys typed in the two name boxes to letterKey().
    apellidos->installEventFilter(this);
    nombres->installEventFilter(this);
    f2->addRow("Apellidos del Propietario", apellidos);
    f2->addRow("Nombres del Propietario", nombres);
    optTipo_ = optionGroup(page2, "optTipoIdentificacion", tipoIdent_, {"C. C.", "Nit"});
    f2->addRow("Tipo de Identificación", optTipo_);
    numeroIde_ = box(page2, "txtNumero_ide", std::string(M::numero_ide), 0);
    // Takes the place of the signed pattern from box(): an identification number has no minus sign
    // and at most 20 digits.
    numeroIde_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("\\d{0,20}"), numeroIde_));
    f2->addRow("Número de Identificación", numeroIde_);
    digveri_ = box(page2, "txtDigveri", std::string(M::digveri), 0);
    digveri_->setMaxLength(1);
    f2->addRow("Dígito de Verificación", digveri_);
    optPersona_ =
        optionGroup(page2, "optPersona", persona_, {"Persona Natural", "Persona Jurídica"});
    f2->addRow("", optPersona_);
    auto* dims = new QHBoxLayout;
    dims->addWidget(new QLabel("Hectareas"));
    dims->addWidget(box(page2, "txtHectareas", std::string(M::hectareas), 2));
    dims->addWidget(new QLabel("Metros"));
    dims->addWidget(box(page2, "txtMetros", std::string(M::metros), 2));
    dims->addWidget(new QLabel("Area construida"));
    dims->addWidget(box(page2, "txtAreaconst", std::string(M::areaconst), 2));
    f2->addRow("Dimensiones del Predio", dims);
    f2->addRow("Dirección de cobro",
               box(page2, "txtDireccionn", std::string(M::direccionn), -1, true));
    f2->addRow("Mail", box(page2, "txtMail", std::string(M::mail)));
    f2->addRow("Fecha acuerdo de pago",
               box(page2, "txtAcuerdopag", std::string(M::acuerdopag), -2));
    f2->addRow("Acta de pago", box(page2, "txtActapago", std::string(M::actapago)));
    f2->addRow("Observaciones", box(page2, "txtObservacio", std::string(M::observacio)));
    coOwners_ = new QTableWidget(0, 5, page2);
    coOwners_->setObjectName("Grid2");
    coOwners_->setHorizontalHeaderLabels(
        {"Apellidos", "Nombres", "T. I.", "Identificación", "Teléfono"});
    // These rows are display only; actualizagrid() fills them from the register by property
    // number.
    coOwners_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    coOwners_->horizontalHeader()->setStretchLastSection(true);
    coOwners_->verticalHeader()->hide();
    coOwners_->setMaximumHeight(120);
    v2->addWidget(coOwners_);
    cmdOtros_ = new QPushButton("Otros Propietarios", page2);
    cmdOtros_->setObjectName("cmdOtros");
    v2->addWidget(cmdOtros_, 0, Qt::AlignLeft);
}

// Page 3: the auxiliary fields.
void FrmFichas::buildAuxiliaryPage() {
    auto* page3 = new QWidget;
    page3->setObjectName("Page3");
    pages_->addTab(page3, "CAMPOS AUXILIARES");
    auto* f3 = new QFormLayout(page3);
    // The fields are aux_1 to aux_10 and the boxes txtaux_1 to txtaux_10. A field the table does
    // not have still gets a box, but no binding, so it is neither loaded nor saved.
    for (int i = 1; i <= 10; ++i) {
        const std::string field = "aux_" + std::to_string(i);
        f3->addRow(QString("Campo auxiliar %1").arg(i),
                   box(page3, ("txt" + field).c_str(), field, -1, true));
    }
}

void FrmFichas::connectControls() {
    for (QLineEdit* b : lookups_) b->installEventFilter(this);
    codpre_->installEventFilter(this);
    connect(command5_, &QPushButton::clicked, this, [this] { addValuationRow(); });
    connect(cmdFoto_, &QPushButton::clicked, this, [this] { choosePicture(); });
    connect(cmdOtros_, &QPushButton::clicked, this, [this] {
        OtrosProp window(services_, *this);
        services_.showModal(window);
    });
    // The check digit belongs to option 2, "Nit". idClicked comes from user clicks alone, so when
    // a record is loaded refreshControls() sets the same state.
    connect(tipoIdent_, &QButtonGroup::idClicked, this,
            [this](int id) { digveri_->setEnabled(bar_ && bar_->editMode() && id == 2); });
    connect(numeroIde_, &QLineEdit::editingFinished, this, [this] {
        // Leaving the number box works out the digit for a Nit under edit. When checkDigit() gives
        // nothing, the digit already in the box stays.
        if (!bar_ || !bar_->editMode() || tipoIdent_->checkedId() != 2) return;
        if (auto dv = checkDigit(services_.program, numeroIde_->text().toDouble()))
            digveri_->setText(QString::number(*dv));
    });
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            // The label is built from the record and not from the boxes, so during an edit the
            // typed values are gathered first; otherwise the owner page would show the old number
            // and name.
            if (bar_ && bar_->editMode()) gatherRow();
            setLabel();
        }
        if (index == 0 && bar_ && !bar_->addMode() && !bar_->editMode())
            command5_->setEnabled(false);
    });
}

FrmFichas::~FrmFichas() {
    // The bar and the register object were both built over context_, so they go before its tables
    // are closed.
    bar_.reset();
    register_.reset();
    services_.protocol().setF4de("");
    context_.closeAll();
}

// The decimals argument selects the kind of box: 0 or more is a number with that many decimals, -2
// is a date and -1 is text limited to the field's width. The same value is kept in the binding and
// steers showRow(), gatherRow() and unreadableBox().
QLineEdit* FrmFichas::box(QWidget* page, const char* name, const std::string& field, int decimals,
                          bool upper) {
    auto* b = new QLineEdit(page);
    b->setObjectName(name);
    xbase::WorkArea& a = context_.area(std::string(M::kTable));
    if (decimals == -1 && a.hasField(field)) desk::limitToField(b, a.table(), field);
    // Number and date boxes take at the keyboard only what they can hold.
    if (decimals >= 0) {
        // With two decimals the pattern accepts "-12,5" and "3.25" but not "3.255"; with 0 it
        // accepts whole numbers without a separator.
        const QString pattern =
            decimals > 0 ? QString("-?\\d*([.,]\\d{0,%1})?").arg(decimals) : QString("-?\\d*");
        b->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), b));
    } else if (decimals == -2) {
        b->setValidator(new QRegularExpressionValidator(QRegularExpression("[\\d/]{0,10}"), b));
    }
    if (upper)
        connect(b, &QLineEdit::textEdited, b, [b](const QString& t) {
            // setText() sends the cursor to the end, so its place is put back and typing in the
            // middle of a word goes on there. textEdited is not emitted for setText(), so the
            // handler does not call itself.
            const int pos = b->cursorPosition();
            if (t != t.toUpper()) {
                b->setText(t.toUpper());
                b->setCursorPosition(pos);
            }
        });
    // A box whose field is absent from the table stays on the page without a binding, and the
    // copying loops skip it.
    if (a.hasField(field)) bindings_.push_back({b, field, decimals, upper});
    return b;
}

QWidget* FrmFichas::control(const QString& name) const {
    return findChild<QWidget*>(name, Qt::FindChildrenRecursively);
}

// Loads the screen from the record, choosing the text form by the type of the stored value. Past
// the end of the table each value is taken as empty, so the boxes and options are cleared and do
// not keep the previous property.
void FrmFichas::showRow() {
    xbase::WorkArea& a = bar_ ? bar_->area() : context_.area(std::string(M::kTable));
    const bool none = a.eof();
    for (const Binding& b : bindings_) {
        xbase::Value v = none ? xbase::Value() : a.get(b.field);
        QString text;
        if (v.isCharacter())
            text = q(classlib::trimmed(v.str()));
        else if (v.isNumeric())
            text = numberText(v.num(), b.decimals < 0 ? 0 : b.decimals);
        else if (v.isDate())
            text = dateText(v.date());
        b.box->setText(text);
    }
    auto num = [&](std::string_view f) {
        xbase::Value v = none ? xbase::Value() : a.get(f);
        // A value that is not numeric counts as 0, which setOption() shows as no choice.
        return v.isNumeric() ? int(v.num()) : 0;
    };
    setOption(clase_, num(M::clase_pre));
    setOption(tipoIdent_, num(M::tipo_ident));
    setOption(persona_, num(M::persona));
    xbase::Value act = none ? xbase::Value() : a.get(M::activo);
    activo_->setChecked(act.isLogical() && act.logical());
    setLabel();
}

// Writes to the record what differs from it, leaving unchanged fields alone. It does not validate:
// grabar() turns away unreadable text before calling it.
void FrmFichas::gatherRow() {
    xbase::WorkArea& a = bar_->area();
    if (a.eof()) return;
    auto put = [&](std::string_view field, const xbase::Value& v) {
        if (!(a.get(field) == v)) a.replace(field, v);
    };
    for (const Binding& b : bindings_) {
        const xbase::Value old = a.get(b.field);
        const QString text = b.box->text();
        if (b.decimals == -2) {
            put(b.field, xbase::Value(parseDate(text)));
        } else if (b.decimals >= 0) {
            put(b.field, xbase::Value(readNumber(text).value_or(0)));
        } else {
            std::string s = text.toStdString();
            const std::string was = old.isCharacter() ? old.str() : std::string();
            // Stored text can carry trailing blanks, so "ABC" and "ABC   " count as equal and
            // cause no write.
            if (classlib::trimmed(s) != classlib::trimmed(was)) a.replace(b.field, xbase::Value(s));
        }
    }
    // checkedId() is -1 when no button is marked; max() stores that as 0, the value showRow()
    // reads back as no choice.
    put(M::clase_pre, xbase::Value(std::max(0, clase_->checkedId())));
    put(M::tipo_ident, xbase::Value(std::max(0, tipoIdent_->checkedId())));
    put(M::persona, xbase::Value(std::max(0, persona_->checkedId())));
    put(M::activo, xbase::Value(activo_->isChecked()));
}

void FrmFichas::setLabel() {
    xbase::WorkArea& a = context_.area(std::string(M::kTable));
    if (a.eof()) {
        label1_->setText(QString());
        return;
    }
    auto text = [&](std::string_view f) {
        xbase::Value v = a.get(f);
        return v.isCharacter() ? classlib::trimmed(v.str()) : std::string();
    };
    // Number 123 with the name LA LOMA gives "123  -  LA LOMA".
    label1_->setText(q(text(M::codpre) + "  -  " + text(M::nombre_pre)));
}

void FrmFichas::refreshControls() {
    if (!bar_) return;
    const bool edit = bar_->editMode(), adding = bar_->addMode();
    // The record is shown first because the check digit below is enabled according to the
    // identification type just loaded.
    showRow();
    for (const Binding& b : bindings_) b.box->setReadOnly(!edit);
    // Comes after the loop and overrides it: the property number can be typed while adding, and
    // stays locked when an existing property is edited.
    codpre_->setReadOnly(!adding);
    cuentapre_->setEnabled(false);
    digveri_->setEnabled(edit && tipoIdent_->checkedId() == 2);
    activo_->setEnabled(edit);
    optClase_->setEnabled(edit);
    optTipo_->setEnabled(edit);
    optPersona_->setEnabled(edit);
    cmdFoto_->setEnabled(edit);
    // Extra years can be added to an existing property; a new one gets its single row from
    // limpiargrid().
    command5_->setEnabled(edit && !adding);
    gridEditable_ = edit;
    grid_->setEditTriggers(edit ? QAbstractItemView::AllEditTriggers
                                : QAbstractItemView::NoEditTriggers);
    highlightYear(edit);
    if (txtbtns_) txtbtns_->refresh();
}

void FrmFichas::fillGrid(const std::vector<Valuation>& rows, bool highlight) {
    // Resizing first keeps the row indexes valid for setItem(), which hands the new items over to
    // the table.
    grid_->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        grid_->setItem(i, 0, new QTableWidgetItem(QString::number(rows[size_t(i)].periodo)));
        auto* value = new QTableWidgetItem(
            QString::fromStdString(desk::formatAmount(rows[size_t(i)].avaluo, 0)));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid_->setItem(i, 1, value);
    }
    highlightYear(highlight);
}

// Marks both cells of the row whose year equals the register's working period. Other rows get the
// default brush, so calling it with false removes an earlier mark.
void FrmFichas::highlightYear(bool on) {
    const QString year = QString::number(int(register_->periodo()));
    for (int i = 0; i < grid_->rowCount(); ++i)
        for (int c = 0; c < 2; ++c)
            if (QTableWidgetItem* it = grid_->item(i, c)) {
                const bool mark = on && grid_->item(i, 0) && grid_->item(i, 0)->text() == year;
                it->setBackground(mark ? QBrush(QColor(255, 255, 160)) : QBrush());
            }
}

// A missing or unreadable cell becomes 0 here, so an untouched blank row comes out as year 0 and
// value 0. grabar() runs unreadableValuation() first to stop wrong text from turning into zero.
std::vector<Valuation> FrmFichas::gridRows() const {
    std::vector<Valuation> out;
    for (int i = 0; i < grid_->rowCount(); ++i) {
        auto cell = [&](int c) {
            QTableWidgetItem* it = grid_->item(i, c);
            return it ? readAmount(it->text()).value_or(0) : 0.0;
        };
        out.push_back({int(cell(0)), cell(1)});
    }
    return out;
}

void FrmFichas::showPicture(const QString& file) {
    QPixmap p(file);
    // When the image cannot be loaded, its file name is shown in its place; a QLabel holds either
    // text or a picture, so each call replaces the other.
    if (p.isNull())
        picture_->setText(QFileInfo(file).fileName());
    else
        picture_->setPixmap(p);
}

// Refreshes what lies outside the record's own boxes: picture, co-owners and valuations. Co-owners
// are looked up by property number but valuations by account, so both are read from the record
// first. At the end of the table both keys are empty.
void FrmFichas::actualizagrid() {
    xbase::WorkArea& a = context_.area(std::string(M::kTable));
    std::string foto, codpre, account;
    if (!a.eof()) {
        auto text = [&](std::string_view f) {
            xbase::Value v = a.get(f);
            return v.isCharacter() ? classlib::trimmed(v.str()) : std::string();
        };
        foto = text(M::foto);
        codpre = text(M::codpre);
        account = text(M::cuentapre);
    }
    showPicture(foto.empty() ? "casablanca.bmp" : q(foto));
    const std::vector<CoOwner> owners = register_->coOwners(codpre);
    coOwners_->setRowCount(int(owners.size()));
    for (int i = 0; i < int(owners.size()); ++i) {
        const CoOwner& o = owners[size_t(i)];
        const QStringList cells{q(o.apellidos), q(o.nombres), QString::number(o.tipoIde),
                                QString::number(o.identifica, 'f', 0), q(o.telefono)};
        for (int c = 0; c < 5; ++c) coOwners_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    fillGrid(register_->valuations(account), false);
    // The two queries go through the register, which shares this context, so the property table is
    // selected again afterwards.
    context_.select(std::string(M::kTable));
}

void FrmFichas::limpiargrid() {
    coOwners_->setRowCount(0);
    // A new property starts with one marked row: in a working period of 2024 that is year 2024
    // with value 0.
    fillGrid({{int(register_->periodo()), 0}}, true);
}

void FrmFichas::showFirstPage() {
    pages_->setCurrentIndex(0);
}

// Starts a new property and gives it an account at once. If no account can be had, the record just
// begun is undone, so no property is left without one.
void FrmFichas::nuevo() {
    if (!bar_->nuevo()) return;
    try {
        const std::string account = register_->nextAccount();
        // Must come before refreshControls(), which copies the account from the record into its
        // box.
        bar_->area().replace(M::cuentapre, xbase::Value(account));
    } catch (const AccountError& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        bar_->deshacer();
        return;
    }
    // Escape in an earlier entry may have left the mark set, and that would switch off the check
    // in codeLeft().
    escMark_ = false;
    refreshControls();
    command5_->setEnabled(false);
    pages_->setCurrentIndex(0);
    codpre_->setFocus();
    // Taken by hand because setFocus() sends no FocusIn when the box already has the focus;
    // codeLeft() compares against this text.
    codeOnFocus_ = codpre_->text();
}

// Returns the first box, in the order the boxes were built, whose text cannot be read. Blank is
// accepted both for dates and for numbers, where it counts as zero.
QLineEdit* FrmFichas::unreadableBox() const {
    for (const Binding& b : bindings_) {
        const QString text = b.box->text();
        if (b.decimals == -2 && !text.trimmed().isEmpty() && parseDate(text).empty()) return b.box;
        if (b.decimals >= 0 && !readNumber(text)) return b.box;
    }
    return nullptr;
}

int FrmFichas::unreadableValuation() const {
    static const QRegularExpression year("^\\s*\\d{1,4}\\s*$");
    for (int i = 0; i < grid_->rowCount(); ++i) {
        const QString y = grid_->item(i, 0) ? grid_->item(i, 0)->text() : QString();
        const QString v = grid_->item(i, 1) ? grid_->item(i, 1)->text() : QString();
        if (y.trimmed().isEmpty() && v.trimmed().isEmpty()) continue;  // a blank row is no value
        // A year is required but an amount may be blank: "2024" with nothing beside it passes as
        // zero, while a blank year beside "500" is reported.
        if (!year.match(y).hasMatch() || !readAmount(v)) return i;
    }
    return -1;
}

void FrmFichas::grabar() {
    // A value that cannot be read is refused by name; nothing is stored in its place.
    if (QLineEdit* bad = unreadableBox()) {
        const bool date = bad->objectName() == "txtAcuerdopag";
        services_.ui.inform(("\"" + boxCaption(bad->objectName()) + "\"" +
                             (date ? " no es una fecha válida" : " no es un número válido"))
                                .toStdString(),
                            desk::kTitle, desk::Icon::Stop);
        // The boxes are direct children of their page, so the parent gives the tab to bring
        // forward before the focus moves to the box.
        if (bad->parentWidget() && pages_->indexOf(bad->parentWidget()) >= 0)
            pages_->setCurrentWidget(bad->parentWidget());
        bad->setFocus();
        return;
    }
    if (const int row = unreadableValuation(); row >= 0) {
        services_.ui.inform("El avalúo de la fila " + std::to_string(row + 1) +
                                " no tiene un año y un valor válidos",
                            desk::kTitle, desk::Icon::Stop);
        pages_->setCurrentIndex(0);
        grid_->setCurrentCell(row, 0);
        grid_->setFocus();
        return;
    }
    // failedCheck() is given no values, so the record must hold what is on the screen before it
    // runs.
    gatherRow();
    if (auto failed = register_->failedCheck()) {
        services_.ui.inform(std::string(failed->line) + "\n" + std::string(kNoVacio), desk::kTitle,
                            desk::Icon::Stop);
        for (const Binding& b : bindings_)
            if (b.field == failed->field) {
                if (failed->ownerPage) pages_->setCurrentIndex(1);
                b.box->setFocus();
                return;
            }
        // Reached when the failed field has no box of its own: it is then one of the option
        // groups, and any field other than the first two is taken as persona.
        QWidget* group = failed->field == std::string_view(M::clase_pre)    ? optClase_
                         : failed->field == std::string_view(M::tipo_ident) ? optTipo_
                                                                            : optPersona_;
        if (failed->ownerPage) pages_->setCurrentIndex(1);
        group->setFocus();
        return;
    }
    const auto result = register_->save(*bar_, gridRows(), services_.ui);
    // After a refusal the controls are set again from the record and the bar's current mode, and
    // the method ends there.
    if (result == PropertyRegister::SaveResult::Refused) {
        refreshControls();
        return;
    }
    command5_->setEnabled(false);
    refreshControls();
}

void FrmFichas::editar() {
    // An empty table or a position past the end has no record to edit.
    if (bar_->area().eof()) return;
    bar_->editar();
    command5_->setEnabled(true);
}

void FrmFichas::deshacer() {
    bar_->deshacer();
    command5_->setEnabled(false);
}

void FrmFichas::borrar() {
    // The account is copied now and captured by value, so the deletion does not depend on what the
    // box shows by the time the callback runs.
    const std::string account = cuentapre_->text().toStdString();
    bar_->borrar(
        [this, account](xbase::Transaction& txn) { register_->deleteValuations(account, txn); });
    raise();
}

// False when the register finds no such number, and then the current record is not moved. On
// success the record is moved first and the bar is told afterwards.
bool FrmFichas::findCode(const std::string& codpre) {
    const int64_t row = register_->rowOfCode(codpre);
    if (row <= 0) return false;
    bar_->area().go(row);
    bar_->afterFind();
    return true;
}

void FrmFichas::buscar() {
    // When findWindow is set it replaces the usual search window, and the bar is told here that
    // the position may have changed.
    if (findWindow) {
        findWindow(*this);
        bar_->afterFind();
        return;
    }
    showFrmBuscar(services_, *this);
}

void FrmFichas::imprimir() {
    classlib::printTable(services_.ui, services_.program, M::kTable);
    // Printing is given the table by name, so the property table is made the selected area again
    // before the window continues.
    context_.select(std::string(M::kTable));
    raise();
}

void FrmFichas::addValuationRow() {
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    // Both cells get an empty item from the start. A row left blank is passed over by
    // unreadableValuation().
    grid_->setItem(row, 0, new QTableWidgetItem());
    grid_->setItem(row, 1, new QTableWidgetItem());
    grid_->setFocus();
    grid_->setCurrentCell(row, 0);
}

// Opens the code table that belongs to the box and lets the pick list write the choice back to the
// control named in eltext. Three of the boxes receive the description and txtTipo_pre receives the
// code. A box not in the list is ignored.
void FrmFichas::lookup(QLineEdit* b) {
    struct Look {
        const char *box, *caption, *table, *field;
    };
    static const Look looks[] = {
        {"txtZona", "Tabla de Zonas", "IPZONAS", "descripcio"},
        {"txtSector", "Tabla de Sectores", "IPSECTOR", "descripcio"},
        {"txtTipo_pre", "Tabla de Tipos de Predios", "IPTIPPRE", "codigo"},
        {"txtEstrato", "Tabla de Estratos", "IPESTRAT", "descripcio"},
    };
    for (const Look& l : looks) {
        if (b->objectName() != l.box) continue;
        classlib::PickListSpec spec;
        spec.caption = l.caption;
        spec.tabla = l.table;
        spec.campos = "codigo,descripcio";
        spec.elcampo = l.field;
        spec.eltext = std::string("frmfichas.") + l.box;
        // The estrato needs two targets: its description goes to the visible box and its code to
        // the hidden txtCod_estrat.
        if (std::string_view(l.box) == "txtEstrato") {
            spec.elcampoCodigo = "codigo";
            spec.eltextCodigo = "frmfichas.txtCod_estrat";
        }
        spec.columns = {{"Código", 80}, {"Descripcio", 260}};
        classlib::Protocol p = services_.protocol();
        // The window keeps its own purpose set, so it is saved before being blanked for the pick
        // list and put back once the list has closed.
        const std::string purpose = p.f4de();
        p.setF4de("");  // the generic write-back
        classlib::ui::showPickList(services_, spec, this);
        services_.protocol().setF4de(purpose);
        b->setFocus();
        return;
    }
}

// Returning true keeps the key from the name box. A single character passes if it is a space or is
// accepted by isNameCharacter(); other printable input brings up the message.
bool FrmFichas::letterKey(QObject*, QEvent* event) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Only a key that enters a character can be refused: Tab, Backtab, the arrows, Enter, Esc
    // and the editing keys keep their usual effect without a word.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QString t = k->text();
    // Enter and Backspace can carry control characters as text; these are not printable and so
    // pass through.
    if (t.isEmpty() || !t[0].isPrint()) return false;
    if (t.size() == 1 && (t[0] == ' ' || isNameCharacter(t[0].unicode()))) return false;
    services_.ui.inform(std::string(fichas_text::CaracteresValidos), desk::kTitle,
                        desk::Icon::Stop);
    return true;  // a refused character is not entered
}

// Tests the number of a new property as its box loses the focus. True also covers the cases with
// nothing to test: no entry in progress, Escape pressed, the text unchanged, or a check already
// running.
bool FrmFichas::codeLeft() {
    if (!bar_ || !bar_->addMode() || escMark_ || checkingCode_) return true;
    const QString now = codpre_->text().trimmed();
    if (now == codeOnFocus_.trimmed()) return true;
    // The messages below take the focus and can send more focus events to the box; the flag stops
    // them from starting a second check or changing the remembered text.
    checkingCode_ = true;
    bool ok = true;
    if (now.isEmpty()) {
        services_.ui.inform(std::string(fichas_text::DigiteNumero), desk::kTitle, desk::Icon::Stop);
        ok = false;
    } else if (register_->codeExists(now.toStdString())) {
        services_.ui.inform(std::string(fichas_text::YaExiste), desk::kTitle, desk::Icon::Stop);
        // A number already in use is replaced by the text the box held when it gained the focus.
        codpre_->setText(codeOnFocus_);
        ok = false;
    }
    checkingCode_ = false;
    // This runs while the focus is still moving away, so bringing it back waits until that change
    // has finished.
    if (!ok) QTimer::singleShot(0, codpre_, [this] { codpre_->setFocus(); });
    return ok;
}

bool FrmFichas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == codpre_) {
        if (event->type() == QEvent::FocusIn && !checkingCode_) {
            // Remembers the starting text, so that passing through the box without a change causes
            // no check.
            codeOnFocus_ = codpre_->text();
        } else if (event->type() == QEvent::FocusOut) {
            codeLeft();
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape during entry lifts the check in codeLeft(), so the user can leave the box
            // without a valid number. The key is consumed in either case and does not reach
            // keyPressEvent().
            if (!codpre_->isReadOnly()) escMark_ = true;
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        auto* b = qobject_cast<QLineEdit*>(watched);
        if (b && std::find(lookups_.begin(), lookups_.end(), b) != lookups_.end() &&
            k->key() == Qt::Key_F4) {
            // F4 opens the table during an edit; outside one the key is still consumed and nothing
            // happens.
            if (bar_ && bar_->editMode()) lookup(b);
            return true;
        }
        if (b && b->objectName() == "txtCuotas" &&
            (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // The page is brought forward before the focus moves, since a box on a hidden page
            // cannot show it.
            pages_->setCurrentIndex(1);
            if (auto* apellidos = findChild<QLineEdit*>("txtApellidos")) apellidos->setFocus();
            return true;
        }
        if (b && (b->objectName() == "txtApellidos" || b->objectName() == "txtNombres") &&
            !b->isReadOnly())
            return letterKey(watched, event);
    }
    return QDialog::eventFilter(watched, event);
}

void FrmFichas::choosePicture() {
    if (!bar_ || !bar_->editMode()) return;
    desk::FileRequest r;
    r.title = "Foto del Predio";
    r.filter = "Imágenes (*.bmp *.jpg *.jpeg *.png *.gif)";
    r.folder = services_.program.dataFolder();
    desk::FileChoice c = services_.ui.pickPicture(r);
    // If no file is opened, the choice falls back to casablanca.bmp in the current folder.
    std::filesystem::path file = c.button == desk::FileButton::Open && !c.path.empty()
                                     ? c.path
                                     : std::filesystem::current_path() / "casablanca.bmp";
    showPicture(q(file.string()));
    if (!bar_->addMode() && !codpre_->text().trimmed().isEmpty()) {
        try {
            // The absolute path keeps the stored picture independent of the folder the program is
            // later started in.
            bar_->area().replace(M::foto, xbase::Value(std::filesystem::absolute(file).string()));
        } catch (const xbase::Error&) {
            services_.ui.inform("La ruta de la foto no cabe en la ficha del predio", desk::kTitle,
                                desk::Icon::Stop);
        }
    }
}

// True means the window may close: either no edit was open, or the user agreed and the edit has
// already been undone. "No" is the default answer.
bool FrmFichas::mayDiscard() {
    if (!bar_ || !bar_->editMode()) return true;
    if (!services_.ui.ask("¿Desea descartar los cambios?", desk::kTitle, desk::Answer::No))
        return false;
    deshacer();
    return true;
}

void FrmFichas::keyPressEvent(QKeyEvent* e) {
    // Plain Escape would make QDialog reject the window at once, so the question comes first; a
    // refusal consumes the key and the edit continues.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !mayDiscard()) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmFichas::closeEvent(QCloseEvent* e) {
    // Covers the exit button and the title bar. When the user agrees, the edit is over by the time
    // the base class closes the dialog, so the question is not repeated.
    if (!mayDiscard()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void FrmFichas::done(int result) {
    // accept() and reject() both end in done(), so the toolbar callback, if one is set, runs
    // whichever way the dialog finishes.
    if (setToolbar) setToolbar(true);
    QDialog::done(result);
}

}  // namespace reg::ui
