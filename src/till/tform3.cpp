/*
 * Fetches a picture on a worker thread at each showing of the window and draws it scaled to the
 * label. The thread posts the bytes back to the interface thread with the number its showing took
 * from m_generation, and showPicture keeps them only while that number is current. fitPicture
 * draws from the kept bytes, on arrival and again on resizing.
 */
#include "till/tform3.h"

#include "till/quick_choices.h"
#include "ui/qt_guard.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"
#include "ui/window_close.h"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace valmorka {

TForm3::TForm3(const QuickChoices& quickChoices, ShowTill showTill)
    : SmallScreen("Form3", QStringLiteral("Rychlé volby"), std::move(showTill)),
      m_quickChoices(quickChoices) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 0);
    bar->addStretch(1);
    bar->addWidget(closeButton(*this));
    layout->addLayout(bar);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Obrazek"));
    m_picture->setAlignment(Qt::AlignCenter);
    // A label otherwise asks for at least the size of its pixmap, and the window could not shrink
    // below the picture last drawn.
    m_picture->setMinimumSize(1, 1);
    layout->addWidget(m_picture);
}

// The threads use m_quickChoices by reference and post to this form, so both have to exist until
// the last thread is done.
TForm3::~TForm3() {
    // A download still on its way ends within its time-outs; its answer goes nowhere.
    for (auto& thread : m_downloads)
        thread->wait();
}

bool TForm3::downloading() const {
    for (const auto& thread : m_downloads) {
        if (thread->isRunning()) return true;
    }
    return false;
}

void TForm3::showEvent(QShowEvent* event) {
    // Maximised whatever was done to the window meanwhile; without a window manager nobody maximises
    // it, so it is given the whole screen as well.
    if (!isMaximized()) {
        fillScreen(*this);
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    SmallScreen::showEvent(event);
    FormShow();
}

void TForm3::FormShow() {
    std::erase_if(m_downloads, [](const std::unique_ptr<QThread>& t) { return t->isFinished(); });
    m_bytes.clear();
    m_picture->clear();
    // If showing 1 is still downloading when the window is shown again, this becomes 2 and the
    // picture arriving with 1 is dropped.
    const unsigned generation = ++m_generation;
    const QuickChoices& quickChoices = m_quickChoices;
    QPointer<TForm3> self(this);
    std::unique_ptr<QThread> thread(QThread::create([&quickChoices, self, generation] {
        const std::optional<std::string> picture = quickChoices.downloadPicture();
        if (!picture) return;
        const QByteArray bytes(picture->data(), static_cast<qsizetype>(picture->size()));
        // Queued to the form's own thread, because widgets may be touched only there.
        QMetaObject::invokeMethod(
            self,
            [self, generation, bytes] {
                if (self) self->showPicture(generation, bytes);
            },
            Qt::QueuedConnection);
    }));
    thread->setObjectName(QStringLiteral("RychleVolbyDownload"));
    thread->start();
    m_downloads.push_back(std::move(thread));
}

void TForm3::showPicture(unsigned generation, const QByteArray& bytes) {
    if (generation != m_generation || !isVisible()) return; // an older showing's picture
    m_bytes = bytes;
    fitPicture();
}

void TForm3::resizeEvent(QResizeEvent* event) {
    SmallScreen::resizeEvent(event);
    fitPicture();
}

void TForm3::fitPicture() {
    QPixmap pixmap;
    if (m_bytes.isEmpty() || !pixmap.loadFromData(m_bytes)) {
        m_picture->clear();
        return;
    }
    // Scaled from the original bytes each time, so repeated resizing does not blur the picture;
    // 800 x 600 in a label of 400 x 400 becomes 400 x 300.
    m_picture->setPixmap(pixmap.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace valmorka
