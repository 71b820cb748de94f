#pragma once

#include "ui/Controls.h"

#include <QColor>
#include <QString>

// The skin's colours, in one place. The windows are black with white text; the menus keep the
// system's light look, since on the windows' black the toolkit's own dark menu text would not
// show.
namespace qtview::palette {

inline constexpr QColor kBackground { 0x00, 0x00, 0x00 };
inline constexpr QColor kText { 0xFF, 0xFF, 0xFF };
// The selected node of the tree.
inline constexpr QColor kTreeSelection { 0x2F, 0x5F, 0x9A };
inline constexpr QColor kScrollBar { 0xFF, 0xFF, 0xFF };

inline constexpr QColor kMenuBackground { 0xF0, 0xF0, 0xF0 };
inline constexpr QColor kMenuText { 0x00, 0x00, 0x00 };
inline constexpr QColor kMenuSelection { 0xCC, 0xE4, 0xF7 };

// The focus outline: black under white dots shows on light and dark pictures alike.
inline constexpr QColor kFocusUnder { 0x00, 0x00, 0x00 };
inline constexpr QColor kFocusDots { 0xFF, 0xFF, 0xFF };

// A colour the forms keep (a panel's background, a label's text), stored blue-green-red.
inline QColor FromStored(ui::Color bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
        static_cast<int>((bgr >> 16) & 0xFF));
}

// A colour as a style sheet writes it.
inline QString Css(const QColor& color)
{
    return color.name();
}

// The plain text widgets of the skin: white on black.
inline QString TextWidgetStyle(const char* widgetClass)
{
    return QStringLiteral("%1 { background: %2; color: %3; }")
        .arg(QLatin1String(widgetClass), Css(kBackground), Css(kText));
}

// The menu bar's pop-ups and the controls' context menus.
inline QString MenuStyle()
{
    return QStringLiteral("QMenu { background: %1; color: %2; }"
                          "QMenu::item { padding: 3px 20px 3px 20px; }"
                          "QMenu::item:selected { background: %3; }")
        .arg(Css(kMenuBackground), Css(kMenuText), Css(kMenuSelection));
}

inline QString MenuBarStyle()
{
    return QStringLiteral("QMenuBar { background: %1; color: %2; }"
                          "QMenuBar::item { background: transparent; padding: 3px 8px; }"
                          "QMenuBar::item:selected { background: %3; }")
               .arg(Css(kMenuBackground), Css(kMenuText), Css(kMenuSelection))
        + MenuStyle();
}

} // namespace qtview::palette
