#include "reports/ui/write_off_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "desk/boxes.h"

namespace reports::ui {

WriteOffScreen::WriteOffScreen(const classlib::ui::Services& services, WriteOffKind kind,
                               QWidget* parent)
    : ReportDialog(services, writeOffTwin(kind).screen.data(), writeOffTwin(kind).caption.data(),
                   true, parent),
      report_(services.program, kind, [this] { return spreadsheet()(); }) {
    const WriteOffTwin& twin = writeOffTwin(kind);
    auto* title = new QLabel(q(twin.title), this);
    title->setObjectName("Label1");
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout_->insertWidget(0, title);
    desde_ = textBox("TEXT1", 15);
    hasta_ = textBox("TEXT2", 15);
    cuenta1_ = textBox("TEXT3", 5);
    cuenta2_ = textBox("TEXT4", 5);
    for (QLineEdit* b : {cuenta1_, cuenta2_}) {
        b->setReadOnly(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    ano1_ = textBox("TEXT5", 4, false);
    ano2_ = textBox("TEXT6", 4, false);
    auto account = [this](QLineEdit* b) {
        auto* w = new QWidget(this);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel("Cuenta", w));
        l->addWidget(b);
        return w;
    };
    line("Codigo del Predio Desde:", desde_, account(cuenta1_));
    line("Codigo del Predio Hasta:", hasta_, account(cuenta2_));
    line(twin.yearFrom.data(), ano1_);
    line(twin.yearTo.data(), ano2_);
    const std::string from(twin.purposeFrom), to(twin.purposeTo);
    onF4(
        desde_,
        [this, from] {
            if (desde_->text().trimmed().isEmpty()) propertyLookUp(from);
        },
        true);
    onF4(
        hasta_,
        [this, to] {
            if (hasta_->text().trimmed().isEmpty()) propertyLookUp(to);
        },
        true);
    connect(buttons(), &QPushButton::clicked, this, &WriteOffScreen::aceptar);
}

WriteOffInput WriteOffScreen::input() const {
    return {text(desde_), text(hasta_), text(ano1_), text(ano2_)};
}

void WriteOffScreen::aceptar() {
    const WriteOffInput in = input();
    run([&] { report_.aceptar(in); });
}

void WriteOffScreen::done(int result) {
    run([&] { report_.close(); });
    ReportDialog::done(result);
}

void openWriteOffScreen(WriteOffScreen& screen, const classlib::ui::Services& services,
                        const char* name) {
    services.screens.add(name, &screen);
    services.showModal(screen);
    services.screens.remove(name);
}

}  // namespace reports::ui
