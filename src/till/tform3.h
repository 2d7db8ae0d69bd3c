#pragma once

#include "ui/small_screen.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QLabel;
class QThread;

namespace valmorka {

class QuickChoices;

// "Rychlé volby": the maker's picture, downloaded afresh each time the screen is shown. The download
// runs off the interface thread; until it arrives, and when it does not, the window stays empty.
class TForm3 : public SmallScreen {
    Q_OBJECT
public:
    TForm3(const QuickChoices& quickChoices, ShowTill showTill);
    ~TForm3() override;

    // The picture shown, empty while none.
    QByteArray pictureBytes() const { return m_bytes; }
    // A download is on its way.
    bool downloading() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void showPicture(unsigned generation, const QByteArray& bytes);
    void fitPicture();

    const QuickChoices& m_quickChoices;
    QLabel* m_picture;
    QByteArray m_bytes;
    unsigned m_generation = 0; // the showing whose picture is awaited
    std::vector<std::unique_ptr<QThread>> m_downloads;
};

} // namespace valmorka
