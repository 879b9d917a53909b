#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace ui {

namespace window {
class WindowState;
}

inline const QString BUILT_IN_LAYOUT_CONTEXT = QStringLiteral("Built-in");
inline const QString USER_LAYOUT_CONTEXT = QStringLiteral("User");

// The named window layouts: the four shipped with the program ("Built-in") and the user's own
// ("User"), kept in the central preference database when that is in use and otherwise as
// .geo/.sta file pairs in the Layouts folder on the desktop. Used on the GUI thread.
class LayoutManager
{
public:
    enum class SaveResult {
        Saved,
        // The folder or a file could not be written: the layout lasts for this session only.
        NotWritten,
        // The name would make a file outside the Layouts folder; nothing was kept.
        InvalidName,
    };

    static std::shared_ptr<LayoutManager> instance();
    virtual ~LayoutManager();

    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    // Replaces a layout of the same name in that context.
    void addLayout(const QString& context, const QString& name, const QByteArray& geometry,
                   const QByteArray& state);
    void loadLayouts(const QString& context, const QString& folder);
    bool hasLayout(const QString& context, const QString& name) const;

    // Rearranges the docks and headers only; the window keeps its place and size.
    static void applyLayout(window::WindowState* window, const QString& context,
                            const QString& name);
    static SaveResult saveLayout(window::WindowState* window, const QString& name);
    static QStringList layoutNames(const QString& context);
    static void reloadUserLayouts();

    static QString layoutsFolder();
    // A name that stays one file inside its folder: no separators, not "." or "..".
    static bool isSafeLayoutName(const QString& name);
    // Writes the two blocks of a layout into the folder, replacing files of that name.
    static bool writeLayoutFiles(const QString& folder, const QString& name,
                                 const QByteArray& geometry, const QByteArray& state);

private:
    LayoutManager();
    void reloadUserContext();

    QMap<QString, QMap<QString, QList<QByteArray>>> m_layouts;
    QString m_userName;
};

} // namespace ui
