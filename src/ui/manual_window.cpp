/*
 * Shows a Markdown manual held in the Qt resources as a scrollable column of chapter buttons
 * beside a text browser. The constructor builds both once, reading each chapter's heading for its
 * caption, and ends by opening index.md. After that a button click goes through showChapter, while
 * links inside a chapter are followed by the browser itself. The button for the shop's own PDF is
 * built in any case, and showEvent decides at each showing whether it can be seen.
 */
#include "ui/manual_window.h"

#include "ui/screen_area.h"
#include "ui/touch_button.h"
#include "ui/window_close.h"

#include <QFile>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScroller>
#include <QShowEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace valmorka {

namespace {

// The browser takes the qrc: form of the address, while headingOf opens the same folder with QFile
// under the ":/" prefix; the two have to be changed together.
const QString kRoot = QStringLiteral("qrc:/manual/");

// The chapters in the order of the manual's contents; each file's first heading is its button.
const char* const kChapterFiles[] = {"index.md",    "ovladani.md",      "prvni-spusteni.md", "prodej.md",
                                     "ucty.md",     "platba-storno.md", "sklad.md",          "import.md",
                                     "uzaverka.md", "eet.md",           "nastaveni.md",      "zaloha.md"};

// Reads only the first line and cuts it after its first space: "## Platba a storno" gives "Platba
// a storno". A "#" line without a space comes back whole, as indexOf gives -1 and mid then starts
// at 0. A file that cannot be opened or does not begin with "#" gives its file name, so its button
// still has a caption.
QString headingOf(const QString& file) {
    QFile f(QStringLiteral(":/manual/") + file);
    if (!f.open(QIODevice::ReadOnly)) return file;
    const QString first = QString::fromUtf8(f.readLine()).trimmed();
    return first.startsWith(QLatin1Char('#')) ? first.mid(first.indexOf(QLatin1Char(' ')) + 1) : file;
}

} // namespace

ManualWindow::ManualWindow(ShopManual shopManual, ShowTill showTill)
    : SmallScreen("Napoveda", QStringLiteral("Nápověda"), std::move(showTill)),
      m_shopManual(std::move(shopManual)) {
    auto* chapterList = new QWidget;
    chapterList->setObjectName(QStringLiteral("Kapitoly"));
    auto* chapters = new QVBoxLayout(chapterList);
    chapters->setContentsMargins(0, 0, 6, 0);
    chapters->setSpacing(6);
    for (const char* name : kChapterFiles) {
        const QString file = QString::fromLatin1(name);
        auto* b =
            new TouchButton(file == QStringLiteral("index.md") ? QStringLiteral("Obsah") : headingOf(file));
        // The part before the first dot names the button: "platba-storno.md" gives
        // "Kapitola_platba-storno".
        b->setObjectName(QStringLiteral("Kapitola_") + file.section(QLatin1Char('.'), 0, 0));
        b->setFaceColour(QColor(0x1F, 0x5F, 0xD6));
        b->setTextColour(Qt::white);
        QFont f = b->font();
        f.setPixelSize(15);
        f.setBold(true);
        b->setFont(f);
        b->setMinimumSize(200, 48);
        // The file name is captured by value, since the loop's variable is gone by the time of a
        // click.
        connect(b, &QPushButton::clicked, this, [this, file] { showChapter(file); });
        chapters->addWidget(b);
        m_chapters.push_back(b);
    }
    m_shopManualButton = new TouchButton(QStringLiteral("Příručka obchodu (Manual.pdf)"));
    m_shopManualButton->setObjectName(QStringLiteral("ManualPdfBut"));
    m_shopManualButton->setFaceColour(QColor(0x60, 0x60, 0x60));
    m_shopManualButton->setTextColour(Qt::white);
    m_shopManualButton->setMinimumSize(200, 48);
    connect(m_shopManualButton, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a missing open leaves the click without
        // effect.
        if (m_shopManual.open) m_shopManual.open();
    });
    chapters->addWidget(m_shopManualButton);
    chapters->addStretch(1);

    m_browser = new QTextBrowser;
    m_browser->setObjectName(QStringLiteral("Text"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    QFont text = m_browser->font();
    text.setPixelSize(18);
    m_browser->document()->setDefaultFont(text);
    QScroller::grabGesture(m_browser->viewport(), QScroller::TouchGesture);

    auto* body = new QHBoxLayout;
    QWidget* list = scrollable(chapterList);
    list->setMinimumWidth(230);
    list->setMaximumWidth(300);
    body->addWidget(list);
    body->addWidget(m_browser, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(closeButton(*this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    resize(1024, 768);
    showChapter(QStringLiteral("index.md"));
}

// The type is given explicitly so that the text is read as Markdown. The source address is also
// the base for relative links: "prodej.md" in a chapter leads to qrc:/manual/prodej.md.
void ManualWindow::showChapter(const QString& file) {
    m_browser->setSource(QUrl(kRoot + file), QTextDocument::MarkdownResource);
}

// Asks exists anew each time, so a PDF added or removed while the window was hidden is noticed at
// its next showing. Without an exists function the button stays hidden.
void ManualWindow::showEvent(QShowEvent* event) {
    SmallScreen::showEvent(event);
    fillScreen(*this);
    m_shopManualButton->setVisible(m_shopManual.exists && m_shopManual.exists());
}

} // namespace valmorka
