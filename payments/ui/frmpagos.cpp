// The payments screen: see frmpagos.h.
#include "payments/ui/frmpagos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "classlib/ui/dialogs.h"
#include "classlib/ui/idcf4.h"
#include "desk/boxes.h"
#include "desk/table_model.h"
#include "payments/posting_confirmation.h"
#include "payments/ui/frmabonos.h"
#include "payments/ui/frmpagosopciones.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace payments::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString amount(double v) {
    return q(xbase::formatAmount(v, 0));
}

QLineEdit* readOnlyBox(QWidget* parent, const char* name) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    b->setReadOnly(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QTableView* grid(QWidget* parent, const char* name) {
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    return g;
}

// The highlighted row's text: yellow when the year is marked, white when not.
class YearsDelegate : public QStyledItemDelegate {
  public:
    YearsDelegate(PaymentSession& s, QObject* parent) : QStyledItemDelegate(parent), s_(s) {}

  protected:
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(o, index);
        o->palette.setColor(QPalette::HighlightedText,
                            s_.marked(index.row()) ? QColor(Qt::yellow) : QColor(Qt::white));
    }

  private:
    PaymentSession& s_;
};

}  // namespace

FrmPagos::FrmPagos(const classlib::ui::Services& services, std::string_view moduleCode,
                   QWidget* parent)
    : QDialog(parent),
      services_(services),
      session_(services.program, moduleCode, [this] { return askCode(); }) {
    setObjectName("pagos");
    setWindowTitle(q(captionOf(session_.mode())));
    setModal(true);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Fecha de Abono o Pago", this), 0, 0);
    text1_ = new desk::DateBox(this);
    text1_->setObjectName("Text1");
    text1_->setDate(session_.date());
    lastDate_ = session_.date();
    text1_->installEventFilter(this);
    top->addWidget(text1_, 0, 1);
    top->addWidget(new QLabel("Número de Predio", this), 1, 0);
    predio_ = new classlib::ui::Idcf4(services_, this);
    predio_->setObjectName("PREDIO");
    predio_->onLeave = [this](classlib::ui::Idcf4&) { return loadProperty(); };
    top->addWidget(predio_, 1, 1);
    top->addWidget(new QLabel("Cuenta :", this), 1, 2);
    text3_ = readOnlyBox(this, "Text3");
    top->addWidget(text3_, 1, 3);
    text7_ = readOnlyBox(this, "Text7");
    top->addWidget(text7_, 1, 4);
    top->addWidget(new QLabel("Nombre :", this), 2, 0);
    label5_ = new QLabel(this);
    label5_->setObjectName("Label5");
    top->addWidget(label5_, 2, 1, 1, 4);
    top->addWidget(new QLabel("Propietario :", this), 3, 0);
    label8_ = new QLabel(this);
    label8_->setObjectName("Label8");
    top->addWidget(label8_, 3, 1, 1, 4);

    grid1_ = grid(this, "Grid1");
    grid1_->setItemDelegate(new YearsDelegate(session_, grid1_));
    grid1_->installEventFilter(this);
    grid1_->setEnabled(false);
    grid2_ = grid(this, "Grid2");
    grid4_ = grid(this, "Grid4");
    for (QTableView* g : {grid2_, grid4_}) {
        g->setFocusPolicy(Qt::NoFocus);
        g->setMaximumHeight(64);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    }
    auto* right = new QPushButton("▶", this);
    right->setObjectName("Command5");
    auto* left = new QPushButton("◀", this);
    left->setObjectName("Command6");
    connect(right, &QPushButton::clicked, this, [this] { scrollConcepts(1); });
    connect(left, &QPushButton::clicked, this, [this] { scrollConcepts(-1); });
    auto* concepts = new QHBoxLayout;
    auto* conceptGrids = new QVBoxLayout;
    conceptGrids->addWidget(grid2_);
    conceptGrids->addWidget(grid4_);
    concepts->addLayout(conceptGrids, 1);
    concepts->addWidget(left);
    concepts->addWidget(right);

    auto* totals = new QGridLayout;
    const char* names[] = {"Text4", "Text5", "Text6"};
    const char* captions[] = {"Interés", "Descuento", "Neto a Pagar"};
    QLineEdit** boxes[] = {&text4_, &text5_, &text6_};
    for (int i = 0; i < 3; ++i) {
        totals->addWidget(new QLabel(captions[i], this), 0, i);
        *boxes[i] = readOnlyBox(this, names[i]);
        totals->addWidget(*boxes[i], 1, i);
    }
    totals->addWidget(new QLabel("Deuda Total ", this), 0, 3);
    label1_ = new QLabel(this);
    label1_->setObjectName("Label1");
    totals->addWidget(label1_, 1, 3);
    totals->addWidget(new QLabel("Saldo:", this), 0, 4);
    text2_ = readOnlyBox(this, "Text2");
    totals->addWidget(text2_, 1, 4);

    auto* formsBox = new QVBoxLayout;
    formsBox->addWidget(new QLabel("FORMA DE PAGO", this));
    grid3_ = grid(this, "Grid3");
    grid3_->setFocusPolicy(Qt::NoFocus);
    grid3_->setMaximumHeight(110);
    formsBox->addWidget(grid3_);

    auto* buttons = new QHBoxLayout;
    const char* keyNames[] = {"Command1", "Command2", "Command3", "Command7", "Command11"};
    const char* keyCaptions[] = {"F5=EFECTIVO", "F6=TARJETA", "F7=CHEQUE", "F8=DEPOSITO",
                                 "F9=DESCUENTO"};
    for (int i = 0; i < 5; ++i) {
        keys_[i] = new QPushButton(keyCaptions[i], this);
        keys_[i]->setObjectName(keyNames[i]);
        keys_[i]->setAutoDefault(false);
        keys_[i]->setEnabled(false);
        const auto kind = static_cast<FormKind>(i);
        connect(keys_[i], &QPushButton::clicked, this, [this, kind] {
            formKey(kind);
            grid1_->setFocus();
        });
        buttons->addWidget(keys_[i]);
    }
    limpiar_ = new QPushButton("Limpiar Forma de Pago", this);
    limpiar_->setObjectName("Command4");
    print_ = new QPushButton("Imprimir", this);
    print_->setObjectName("Command8");
    aceptar_ = new QPushButton("Aceptar", this);
    aceptar_->setObjectName("Command9");
    cancelar_ = new QPushButton("Cancelar", this);
    cancelar_->setObjectName("Command10");
    for (QPushButton* b : {limpiar_, print_, aceptar_, cancelar_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    limpiar_->setEnabled(false);
    print_->setEnabled(false);
    connect(limpiar_, &QPushButton::clicked, this, &FrmPagos::limpiar);
    connect(print_, &QPushButton::clicked, this, &FrmPagos::print);
    connect(aceptar_, &QPushButton::clicked, this, &FrmPagos::aceptar);
    connect(cancelar_, &QPushButton::clicked, this, &FrmPagos::cancelar);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid1_, 1);
    layout->addLayout(concepts);
    layout->addLayout(totals);
    layout->addLayout(formsBox);
    layout->addLayout(buttons);
    resize(900, 640);
    refreshTotals();
    refreshForms();
    predio_->setFocus();
}

FrmPagos::~FrmPagos() {
    grid1_->setModel(nullptr);
    grid2_->setModel(nullptr);
    grid4_->setModel(nullptr);
}

bool FrmPagos::loadProperty() {
    // The look-up wrote the code (and the boxes beside it); the load does the rest.
    const auto result = session_.load(predio_->text().toStdString());
    if (result == PaymentSession::Load::Empty) return true;
    const bool loaded = result == PaymentSession::Load::Loaded;
    if (result == PaymentSession::Load::NoDebt) predio_->clear();
    const auto& p = session_.property();
    text3_->setText(q(p.account));
    label5_->setText(q(p.label5));
    label8_->setText(q(p.label8));
    text7_->setText(q(p.text7));
    bindGrids();
    for (QPushButton* k : keys_) k->setEnabled(session_.formButtonsEnabled());
    limpiar_->setEnabled(session_.formButtonsEnabled());
    grid1_->setEnabled(session_.yearsEnabled());
    print_->setEnabled(false);
    refreshTotals();
    refreshForms();
    if (loaded) {
        grid1_->setFocus();
        grid1_->selectRow(0);
        showConcepts();
    }
    return loaded || result == PaymentSession::Load::Failed;
}

void FrmPagos::bindGrids() {
    grid1_->setModel(nullptr);
    grid2_->setModel(nullptr);
    grid4_->setModel(nullptr);
    yearsModel_.reset();
    conceptsModel_.reset();
    sumsModel_.reset();
    years_.reset();
    concepts_.reset();
    sums_.reset();
    if (!session_.loaded()) return;
    const auto& t = session_.tables();
    const auto data = services_.program.dataFolder();
    try {
        years_ = templates::openShared(data, t.tempopagos);
        concepts_ = templates::openShared(data, t.tempocampo);
        sums_ = templates::openShared(data, t.lassumas);
    } catch (const std::exception& e) {
        shell::reportUnexpected(services_.program, {"Pagos", "TEMPOPAGOS"}, e.what(),
                                std::current_exception());
        return;
    }
    yearsModel_ = std::make_unique<desk::TableModel>(*years_);
    yearsModel_->setColumns({{"fila", "Reg."},
                             {"periodo", "Año"},
                             {"totalbase", "Avaluo"},
                             {"vlrliq", "Liquidación"},
                             {"emision", "Emisión"},
                             {"vence", "Vence"},
                             {"interes", "Intereses"},
                             {"descuen", "Descuento"},
                             {"neto", "Neto"},
                             {"dias", "M / D"}});
    yearsModel_->setForeground([this](uint32_t recno) -> std::optional<QColor> {
        return session_.marked(int(recno) - 1) ? QColor(0, 128, 0) : QColor(Qt::black);
    });
    grid1_->setModel(yearsModel_.get());
    connect(grid1_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                if (now.isValid() && session_.highlight(now.row())) showConcepts();
                print_->setEnabled(session_.printEnabled());
                refreshTotals();
            });
    std::vector<desk::TableModel::Column> cc, sc;
    for (const auto& code : session_.debt().columns) {
        cc.push_back({code, q(code)});
        sc.push_back({"SUM_" + code, "Total Año"});
    }
    conceptsModel_ = std::make_unique<desk::TableModel>(*concepts_);
    conceptsModel_->setColumns(cc);
    sumsModel_ = std::make_unique<desk::TableModel>(*sums_);
    sumsModel_->setColumns(sc);
    grid2_->setModel(conceptsModel_.get());
    grid4_->setModel(sumsModel_.get());
}

// The concept grids on the highlighted year: its TEMPOCAMPO row and its LASSUMAS row.
void FrmPagos::showConcepts() {
    if (!conceptsModel_) return;
    const auto& d = session_.debt();
    const ConceptRow* c = session_.currentConcepts();
    const YearSums* s = session_.currentSums();
    conceptsModel_->setRecordOrder(c ? std::vector<uint32_t>{uint32_t(c - d.conceptRows.data()) + 1}
                                     : std::vector<uint32_t>{});
    sumsModel_->setRecordOrder(s ? std::vector<uint32_t>{uint32_t(s - d.sums.data()) + 1}
                                 : std::vector<uint32_t>{});
}

void FrmPagos::scrollConcepts(int step) {
    // One column a step: both grids scroll by items.
    for (QTableView* g : {grid2_, grid4_}) {
        QScrollBar* bar = g->horizontalScrollBar();
        bar->setValue(bar->value() + step);
    }
    grid1_->setFocus();
}

void FrmPagos::refreshTotals() {
    const auto& t = session_.totals();
    text4_->setText(amount(session_.shownInteres()));
    text5_->setText(amount(session_.shownDescuento()));
    text6_->setText(amount(t.totalneto));
    text2_->setText(amount(t.saldo));
    label1_->setText(QString::number(std::llround(t.deudaTotal)));
    if (yearsModel_) grid1_->viewport()->update();
}

void FrmPagos::refreshForms() {
    auto* m = qobject_cast<QStandardItemModel*>(grid3_->model());
    if (!m) {
        m = new QStandardItemModel(0, 4, grid3_);
        m->setHorizontalHeaderLabels({"Tipo", "Número", "Detalle", "Monto"});
        grid3_->setModel(m);
        grid3_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    }
    m->setRowCount(0);
    for (const auto& r : session_.forms().rows()) {
        QList<QStandardItem*> row{new QStandardItem(q(r.tipo)), new QStandardItem(q(r.numero)),
                                  new QStandardItem(q(r.detalle)),
                                  new QStandardItem(amount(r.monto))};
        row.back()->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m->appendRow(row);
    }
    grid1_->setEnabled(session_.yearsEnabled());
}

void FrmPagos::enter() {
    const int row = grid1_->currentIndex().row();
    if (row < 0) return;
    if (session_.toggle(row)) {
        refreshForms();
        refreshTotals();
    }
}

void FrmPagos::formKey(FormKind kind) {
    if (!session_.gate(kind)) return;
    auto& forms = session_.forms();
    auto proposed = forms.open(kind);
    if (!proposed) return;
    auto& program = services_.program;

    classlib::ui::MiForma1 f(services_, this);
    f.setWindowTitle(q(captionOf(kind)));
    f.setGestion(q(gestionOf(kind)));
    f.registerAs("laforma");
    int labels = 0;
    auto label = [&](const char* text) {
        f.addObject(QString("milabel%1").arg(++labels), "milabel")->setProperty("text", text);
    };
    auto lookup = [&](const char* name) {
        return qobject_cast<QLineEdit*>(f.addObject(name, "txtf4"));
    };
    auto box = [&](const char* name) { return f.add<classlib::ui::MiTextBox>(name); };
    auto amountBox = [&](const char* name) {
        auto* b = box(name);
        b->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,17}"), b));
        b->setText(QString::number(std::llround(*proposed)));
        b->setUltimo(true);
        return b;
    };
    QLineEdit *entity = nullptr, *bank = nullptr, *numero = nullptr, *value = nullptr;
    switch (kind) {
        case FormKind::Cash:
            label("Entidad Bancaria");
            entity = lookup("mitextbox1");
            label("Monto");
            value = amountBox("mitextbox2");
            break;
        case FormKind::Card:
            label("Entidad Bancaria");
            entity = lookup("mitextbox1");
            label("Número");
            numero = box("mitextbox2");
            label("Monto");
            value = amountBox("mitextbox3");
            break;
        case FormKind::Cheque:
            label("Entidad Bancaria");
            entity = lookup("mitextbox1");
            label("Banco");
            bank = lookup("mitextbox2");
            label("Número de Cheque");
            numero = box("mitextbox3");
            label("Monto");
            value = amountBox("mitextbox4");
            break;
        case FormKind::Deposit:
            label("Entidad Bancaria");
            entity = lookup("mitextbox1");
            label("Número del depósito ");
            numero = box("mitextbox2");
            label("Monto");
            value = amountBox("mitextbox3");
            break;
        case FormKind::Discount: {
            label("Monto / Porcentaje : ");
            auto* d = box("mitextbox1");
            d->setUltimo(true);
            entity = d;
            break;
        }
    }
    auto text = [](QLineEdit* b) { return b ? b->text().toStdString() : std::string(); };
    bool completed = false;
    f.onComplete = [&](classlib::ui::MiForma1& form, classlib::ui::MiTextBox&) {
        DialogEntry e{text(entity), text(bank), text(numero), text(value)};
        if (forms.complete(kind, e) == DialogNext::Close) {
            completed = true;
            form.accept();
        } else if (value) {
            value->setFocus();
        }
    };
    // Esc sets the program-wide received total to zero: a value it cannot hold otherwise tells
    // Esc from the close box.
    program.set("ttalrecibido", xbase::Value(-1.0));
    if (entity) entity->setFocus();
    f.showModal();
    DialogEnd end = DialogEnd::Completed;
    if (!completed)
        end = program.number("ttalrecibido") == 0 ? DialogEnd::Escape : DialogEnd::CloseBox;
    forms.close(kind, end);
    program.set("ttalrecibido", xbase::Value(session_.totals().ttalrecibido));
    refreshForms();
    refreshTotals();
}

void FrmPagos::limpiar() {
    session_.limpiar();
    refreshForms();
    refreshTotals();
    grid1_->setFocus();
}

void FrmPagos::aceptar() {
    auto built = session_.finish();
    if (!built) return;
    PostingConfirmation c(services_.program, built->request, built->rows,
                          {[] { return true; },
                           {},
                           [this] {
                               session_.afterPosting();
                               resetScreen();
                           }});
    FrmAbonos dialog(c, this);
    services_.showModal(dialog);
}

void FrmPagos::resetScreen() {
    predio_->clear();
    text3_->clear();
    text7_->clear();
    label5_->clear();
    label8_->clear();
    bindGrids();
    for (QPushButton* k : keys_) k->setEnabled(false);
    limpiar_->setEnabled(false);
    print_->setEnabled(false);
    grid1_->setEnabled(false);
    refreshTotals();
    refreshForms();
    predio_->setFocus();
}

void FrmPagos::print() {
    auto& program = services_.program;
    program.set("EstaEnPagos", xbase::Value(true));
    program.set("plata", xbase::Value(session_.forms().received()));
    std::string name;
    try {
        name = templates::trimmed(shell::NomFact::load(program.dataFolder()).g_nomfact);
    } catch (const std::exception& e) {
        shell::logLine(program, {"Pagos", shell::NomFact::kFile}, e.what());
    }
    if (name.empty()) {
        BillProperty p{
            session_.property().account, session_.property().codpre, &session_.debt(), {}};
        for (int r : session_.markedRows())
            p.marked.push_back(session_.debt().years[size_t(r)].fila);
        FrmPagosOpciones options(program, p, {}, this);
        services_.showModal(options);
    } else {
        services_.ui.message({"El programa de recibo " + name + " no está disponible", desk::kTitle,
                              desk::Icon::Stop});
    }
    program.set("EstaEnPagos", xbase::Value(false));
}

void FrmPagos::cancelar() {
    if (closing_) return;
    closing_ = true;
    session_.close();
    QDialog::reject();
}

void FrmPagos::reject() {
    cancelar();
}

std::string FrmPagos::askCode() {
    std::string laclave(10, ' ');
    QDialog d(this);
    d.setObjectName("clave");
    d.setWindowTitle("Form1");
    auto* box = new QLineEdit(&d);
    box->setObjectName("Text1");
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // "*"
    connect(box, &QLineEdit::textEdited, box, [box](const QString& t) {
        const int at = box->cursorPosition();
        box->setText(t.toUpper());
        box->setCursorPosition(at);
    });
    auto* ok = new QPushButton("Aceptar", &d);
    ok->setObjectName("Command1");
    connect(ok, &QPushButton::clicked, &d, [&] {
        laclave = box->text().toStdString();
        d.accept();
    });
    auto* l = new QVBoxLayout(&d);
    l->addWidget(new QLabel("Clave", &d));
    l->addWidget(box);
    l->addWidget(ok);
    services_.showModal(d);
    return laclave;
}

bool FrmPagos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text1_ && event->type() == QEvent::FocusOut) {
        // An empty or invalid date is refused: the previous one stays.
        if (!text1_->isValidDate() || !session_.setDate(text1_->date())) {
            text1_->setDate(lastDate_);
        } else {
            lastDate_ = session_.date();
        }
        return false;
    }
    if (watched == grid1_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                enter();
                return true;
            case Qt::Key_T:
                aceptar();
                return true;
            case Qt::Key_F5:
            case Qt::Key_F6:
            case Qt::Key_F7:
            case Qt::Key_F8:
            case Qt::Key_F9:
                formKey(static_cast<FormKind>(k->key() - Qt::Key_F5));
                return true;
            case Qt::Key_Escape:
                cancelar();
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace payments::ui
