#include "Corvanelle/ui/MainWindow.h"

#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusView.h"
#include "Corvanelle/ui/WindowSource.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace corvanelle {

namespace {
constexpr int windowWidth = 460;
} // namespace

MainWindow::MainWindow(WindowSource& source, QObject* parent) : QObject(parent), source_(source) {
    connect(&source_, &WindowSource::changed, this, &MainWindow::follow);
}

MainWindow::~MainWindow() {
    delete window_;
}

bool MainWindow::showsStatus(const WindowState& state) const {
    return !prefill_ && state.isConnected() && state.setupDone;
}

void MainWindow::showMainWindow(std::optional<QString> prefill) {
    prefill_ = std::move(prefill);
    const bool created = !window_;
    if (created) {
        window_ = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                           Qt::CustomizeWindowHint);
        window_->setWindowTitle(tr("Corvanelle"));
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is as high as its content asks for, and not resizable.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    // Every call gives fresh content: a setup flow starts afresh.
    dropContent();
    WindowActions::run(source_.actions().refresh);
    follow();
    if (created) {
        window_->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void MainWindow::follow() {
    if (!window_)
        return;
    const WindowState state = source_.state();
    if (flow_ && !showsStatus(state)) {
        flow_->show(state);
        return;
    }
    // The status window is drawn anew from every state; a flow is replaced by it, or built
    // afresh when the status window gives way to setup.
    dropContent();
    if (showsStatus(state)) {
        status_ =
            new StatusView(state, source_.actions(), source_.now(), preview_.card(signatureHtml(state)));
        status_->followClock([source = &source_] { return source->now(); });
        content_ = status_;
    } else {
        flow_ = new SetupFlow(state, source_.actions(), prefill_);
        connect(flow_, &SetupFlow::finished, this, &MainWindow::finishSetup);
        preview_.card(std::nullopt); // the flow keeps its own
        content_ = flow_;
    }
    content_->setFixedWidth(windowWidth);
    window_->layout()->addWidget(content_);
}

void MainWindow::dropContent() {
    // The content may be the sender of the signal that got here: it goes later.
    preview_.detach();
    if (content_) {
        content_->hide();
        window_->layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = nullptr;
    flow_ = nullptr;
    status_ = nullptr;
}

void MainWindow::finishSetup() {
    // The slot is emptied first, so the change of setupDone builds nothing in a closing window.
    QPointer<QWidget> closing = window_;
    dropContent();
    preview_.card(std::nullopt);
    window_ = nullptr;
    if (closing) {
        closing->close();
        closing->deleteLater();
    }
    WindowActions::run(source_.actions().setSetupDone, true);
    // Notifications need no permission on this platform: nothing to ask for.
}

} // namespace corvanelle
