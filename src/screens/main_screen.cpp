#include "screens/main_screen.h"

#include "providers/input_file_provider.h"
#include "screens/accounts_and_info_bar.h"
#include "ui/async.h"
#include "utils/log.h"
#include "widgets/creation/create_job_tab.h"
#include "widgets/kit/app_bar.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_overview_tab.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A tab's page with the screen's margins (16 pixels left and right, 8 above and below) around the content
// that `make` builds inside it. It scrolls when the window is smaller than the content needs (a small
// screen, a large scaling); at the window's full size it fits and looks as without the scroll area. The
// content is built in its place: a tree of widgets moved to a new parent afterwards is restyled widget by
// widget.
template <typename Make>
QWidget* padded(QWidget* parent, Make make)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Not a stop of its own for Tab: the fields inside are, and the area follows the focus to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 8, 16, 8);
    QWidget* content = make(page);
    layout->addWidget(content);
    scroll->setObjectName(content->objectName() + QStringLiteral("Scroll"));
    return scroll;
}

} // namespace

MainScreen::MainScreen(AppContext app, QWidget* parent) : QWidget(parent), _app(std::move(app))
{
    setObjectName(QStringLiteral("mainScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(accountsAndInfoBar(_app, this));

    _tabs = new QTabWidget(this);
    _tabs->setObjectName(QStringLiteral("mainTabs"));
    _tabs->setDocumentMode(true);
    _tabs->tabBar()->setExpanding(false);
    _tabs->tabBar()->setDrawBase(false);
    _tabs->tabBar()->setAutoFillBackground(true);
    QPalette tint = _tabs->tabBar()->palette();
    tint.setColor(QPalette::Window, Theme::brandTint(0.035));
    _tabs->tabBar()->setPalette(tint);
    // The tab bar spans the window with its tint (the program's style sheet, "mainTabs"): a sheet of the tab
    // widget's own would give everything inside it a style of its own, set anew on every widget added.
    layout->addWidget(_tabs, 1);

    _overviewPage = padded(_tabs, [this](QWidget* page) { return new JobOverviewTab(_app, page); });
    if (_app.inputFile->inputFile())
    {
        _createJobPage = _buildCreateJobPage();
        _tabs->addTab(_createJobPage, QStringLiteral("Versenden"));
    }
    _tabs->addTab(_overviewPage, QStringLiteral("Aufträge"));
    _tabs->setCurrentIndex(0);
    // The document is read once its page is in place (it may be at hand at once).
    if (_createJobPage)
        runDetached(_loadInputDocument(_createJobPage));

    connect(_app.inputFile, &InputFileProvider::changed, this, &MainScreen::_refresh);
    qApp->installEventFilter(this);
}

bool MainScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !isVisible())
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool tabKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tabKey || (modifiers & ~Qt::ShiftModifier) != Qt::ControlModifier ||
        static_cast<QWidget*>(watched)->window() != window())
        return QWidget::eventFilter(watched, event);
    const int count = _tabs->count();
    const int step = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) ? count - 1 : 1;
    _tabs->setCurrentIndex((_tabs->currentIndex() + step) % count);
    return true;
}

void MainScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _focusFirstField();
}

void MainScreen::_focusFirstField()
{
    QWidget* page = _tabs->currentWidget();
    const QWidget* focus = window()->focusWidget();
    if (!page || !isVisible() || (focus && focus != window() && isAncestorOf(focus)))
        return;
    // The window's focus chain is a ring in Tab order; a tab's content added later stands further on in it.
    for (QWidget* widget = page->nextInFocusChain(); widget != page; widget = widget->nextInFocusChain())
        if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(page) &&
            widget->isEnabled())
        {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void MainScreen::_refresh()
{
    Log::d(QStringLiteral("main screen: input document changed"));
    if (!_app.inputFile->inputFile() && _createJobPage)
    {
        _tabs->removeTab(_tabs->indexOf(_createJobPage));
        _createJobPage->deleteLater();
        _createJobPage = nullptr;
        _tabs->setCurrentWidget(_overviewPage);
    }
}

QWidget* MainScreen::_buildCreateJobPage()
{
    auto* page = new QWidget(_tabs);
    page->setObjectName(QStringLiteral("createJobPage"));
    auto* stack = new QStackedLayout(page);
    auto* waiting = new QWidget(page);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ProgressSpinner(waiting), 0, Qt::AlignCenter);
    stack->addWidget(waiting);
    return page;
}

QCoro::Task<void> MainScreen::_loadInputDocument(QWidget* page)
{
    QPointer<QWidget> guard(page);
    const Outcome<QString> path = co_await captured(_app.inputFile->getPdfFile());
    if (!guard)
        co_return;
    auto* stack = static_cast<QStackedLayout*>(guard->layout());
    if (path)
    {
        QWidget* content =
            padded(guard, [this, &path](QWidget* parent) { return new CreateJobTab(_app, *path, parent); });
        stack->addWidget(content);
        stack->setCurrentWidget(content);
        _focusFirstField();
        co_return;
    }
    auto* empty = new QWidget(guard);
    stack->addWidget(empty);
    stack->setCurrentWidget(empty);
    // Reported after the screen has been laid out, not while it is being built.
    QTimer::singleShot(1, this, [this, details = path.failureText()] { runDetached(_reportRefusedDocument(details)); });
}

QCoro::Task<void> MainScreen::_reportRefusedDocument(QString details)
{
    const SystemActions system = _app.systemActions;
    co_await showErrorDialog(this, QStringLiteral("Fehler beim einlesen des Druckauftrags."), details);
    system.exit(1);
}
