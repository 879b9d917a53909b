#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QApplication;
class QToolButton;
class QWidget;

namespace ui {

// Holds the program's themes (style sheets with variables, state colours and a title-bar colour)
// and applies one of them to the whole application. One instance per process; GUI thread only.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    // The theme the program falls back on when a saved theme is gone.
    static const QString defaultThemeName;

    ~ThemeManager() override;

    static std::shared_ptr<ThemeManager> instance();
    static ThemeManager* instancePointer();

    void registerTheme(const QString& name, const QString& styleSheet);

    // Applies a registered theme. A name that is not registered falls back on the default theme,
    // or on no style sheet when that is missing too, with a warning.
    void setTheme(const QString& name);
    void reapplyTheme();
    const QString& currentTheme() const { return m_currentTheme; }

    QMap<QString, QColor>& jobStatusColors() { return m_jobStatusColors; }
    QMap<QString, QColor>& workerStatusColors() { return m_workerStatusColors; }
    QColor& backgroundColor() { return m_backgroundColor; }
    const QColor& foregroundColor() const { return m_foregroundColor; }
    const QColor& tintColor() const { return m_tintColor; }
    const QColor& titleBarColor() const { return m_titleBarColor; }

    // Sizes, labels and tints one status filter button of a list dock. An empty icon name takes
    // the state's own icon.
    static void styleStatusButton(QToolButton* button, const QString& listType,
                                  const QString& state, const QString& iconName);

    // The supplement folder: "<application dir>/plugins/themes". Tests point it elsewhere.
    void setSupplementFolder(const QString& folder) { m_supplementFolder = folder; }

signals:
    void themeChanged();

private:
    ThemeManager();

    QString resolvedStyleSheet(const QString& text);
    void applyStyleSheet(const QString& name, const QString& styleSheet);

    QMap<QString, QString> m_themes;
    QMap<QString, QColor> m_jobStatusColors;
    QMap<QString, QColor> m_workerStatusColors;
    QColor m_foregroundColor{Qt::white};
    QColor m_backgroundColor{Qt::black};
    QColor m_tintColor{Qt::blue};
    QColor m_titleBarColor{Qt::transparent};
    QApplication* m_application = nullptr;
    QString m_currentTheme;
    QString m_supplementFolder;
};

} // namespace ui
