#include "screens/preview_screen.h"

#include "app/navigator.h"
#include "utils/exception.h"
#include "utils/preview_document.h"
#include "widgets/app_bar.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/pdf_page_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QVariantMap PreviewScreen::routeArguments(std::shared_ptr<PreviewDocument> document, int initialPage)
{
    return {{u"document"_s, QVariant::fromValue(std::move(document))}, {u"initialPage"_s, initialPage}};
}

void PreviewScreen::registerRoute(const AppContext& app)
{
    app.navigator->registerRoute(route(), [app](const QVariantMap& arguments) -> QWidget* {
        auto document = arguments.value(u"document"_s).value<std::shared_ptr<PreviewDocument>>();
        if (!document)
            throw Exception(u"Die Vorschau wurde ohne Dokument geöffnet."_s);
        return new PreviewScreen(app, std::move(document), arguments.value(u"initialPage"_s, 1).toInt());
    });
}

PreviewScreen::PreviewScreen(AppContext app, std::shared_ptr<PreviewDocument> document, int initialPage,
                             QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _document(std::move(document)), _currentPage(initialPage),
      _view(new PdfPageView(_document, initialPage, PdfPageView::Direction::Vertical, false, this))
{
    setObjectName(u"previewScreen"_s);
    setAutoFillBackground(true);

    auto* bar = new AppBar(this);
    QToolButton* close = bar->addBackButton(u"Vorschau"_s);
    _back = bar->addButton(Icons::arrowBack(Qt::white), u"Vorherige Seite"_s, u"previousPage"_s);
    _indicator = plainLabel(QString(), bar);
    _indicator->setObjectName(u"pageIndicator"_s);
    _indicator->setAlignment(Qt::AlignCenter);
    _indicator->setMinimumWidth(72);
    QFont font = _indicator->font();
    font.setPixelSize(18);
    _indicator->setFont(font);
    QPalette palette = _indicator->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    _indicator->setPalette(palette);
    bar->addWidget(_indicator);
    _forward = bar->addButton(Icons::arrowForward(Qt::white), u"Nächste Seite"_s, u"nextPage"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(_view, 1);

    connect(close, &QToolButton::clicked, this, [this] {
        if (_app.navigator)
            _app.navigator->pop();
    });
    connect(_back, &QToolButton::clicked, _view, &PdfPageView::previousPage);
    connect(_forward, &QToolButton::clicked, _view, &PdfPageView::nextPage);
    connect(_view, &PdfPageView::currentPageChanged, this, [this](int page) {
        _currentPage = page;
        _refresh();
    });
    connect(_view, &PdfPageView::documentOpened, this, &PreviewScreen::_refresh);
    _refresh();
}

PreviewScreen::~PreviewScreen() = default;

void PreviewScreen::_refresh()
{
    const int count = _view->pageCount();
    _currentPage = count > 0 ? _view->currentPage() : _currentPage;
    _back->setEnabled(_currentPage >= 2);
    _forward->setEnabled(_currentPage < count);
    _indicator->setText(u"%1/%2"_s.arg(_currentPage).arg(count));
    _indicator->setAccessibleName(u"Seite %1 von %2"_s.arg(_currentPage).arg(count));
}

void PreviewScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _view->setFocus(Qt::OtherFocusReason);
}

void PreviewScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && _app.navigator)
    {
        _app.navigator->pop();
        return;
    }
    QWidget::keyPressEvent(event);
}
