#include "Theme.h"

#include "DesktopColorScheme.h"

#include <QQmlEngine>

#include <array>

namespace {

struct NamedColour {
    const char* name;
    const char* light;
    const char* dark;
};

// Every colour of the screens, light and dark. Colours with transparency are #AARRGGBB.
constexpr std::array colours{
    // The five tints: statuses, rating buttons, the AI buttons, symbols.
    NamedColour{"orange", "#d9770b", "#ff9f0a"},
    NamedColour{"purple", "#8a3ffc", "#a77bff"},
    NamedColour{"blue", "#1e6fd9", "#4a9dff"},
    NamedColour{"green", "#2e9d4f", "#4cc46f"},
    NamedColour{"red", "#d32f2f", "#ff6961"},
    // Text.
    NamedColour{"text", "#1d1d1f", "#ececee"},
    NamedColour{"secondaryText", "#6e6e73", "#9d9da3"},
    NamedColour{"placeholderText", "#9a9aa0", "#6f6f75"},
    // Surfaces: the window, the cards and fields on it, the capture panel.
    NamedColour{"window", "#f2f2f4", "#1e1e20"},
    NamedColour{"surface", "#ffffff", "#2a2a2d"},
    NamedColour{"panel", "#f7f7f9", "#242427"},
    NamedColour{"bar", "#e9e9ec", "#19191b"},
    // The segmented control: its track, the raised chosen segment.
    NamedColour{"track", "#e3e3e8", "#131315"},
    NamedColour{"raised", "#ffffff", "#48484c"},
    // Plain controls (bordered buttons) and their states.
    NamedColour{"control", "#fbfbfc", "#3a3a3d"},
    NamedColour{"controlHover", "#f0f0f3", "#444448"},
    NamedColour{"controlPressed", "#e2e2e7", "#505055"},
    // Outlines: cards (8 % of the text colour), fields and the panel (12 %), dividers.
    NamedColour{"outline", "#141d1d1f", "#1fffffff"},
    NamedColour{"strongOutline", "#1f1d1d1f", "#33ffffff"},
    NamedColour{"divider", "#1f000000", "#24ffffff"},
    // The brand orange: the logo and the main action; its pressed and disabled looks.
    NamedColour{"accent", "#ff5a1f", "#ff6a33"},
    NamedColour{"accentPressed", "#d94a14", "#e0531d"},
    NamedColour{"accentDisabled", "#f4c2ad", "#5c3a2c"},
    NamedColour{"onAccent", "#ffffff", "#ffffff"},
    NamedColour{"onAccentDisabled", "#ffffff", "#a99a93"},
    // The keyboard focus ring and the selection.
    NamedColour{"focus", "#1e6fd9", "#4a9dff"},
    NamedColour{"selection", "#cfe0fa", "#1f4a80"},
    // Washes: tinted backgrounds of the examples, the badges and the done mark.
    NamedColour{"purpleWash", "#128a3ffc", "#26b18cff"},
    NamedColour{"purpleBadge", "#1f8a3ffc", "#33b18cff"},
    NamedColour{"greenWash", "#242e9d4f", "#334cc46f"},
    NamedColour{"progressTrack", "#141d1d1f", "#1fffffff"},
    // A dark badge over a picture.
    NamedColour{"scrim", "#94000000", "#b3000000"},
    // The window behind an open sheet.
    NamedColour{"sheetDim", "#38000000", "#80000000"},
    // The deck covers' gradient.
    NamedColour{"coverStart", "#e08a3ffc", "#e07a45e0"},
    NamedColour{"coverEnd", "#d1ff6b1f", "#d1e0601c"},
    NamedColour{"coverOutline", "#24ffffff", "#24ffffff"},
    // The tutor's portrait: its quiet outline (white at 18 %).
    NamedColour{"portraitOutline", "#2effffff", "#2effffff"},
    // No colour: a frame drawn by its outline alone, a see-through window.
    NamedColour{"none", "#00000000", "#00000000"},
};

struct NamedNumber {
    const char* name;
    double value;
};

// Corner radii, spacings and type sizes (pixels), the same in both themes.
constexpr std::array numbers{
    NamedNumber{"radiusSmall", 4},
    NamedNumber{"radiusControl", 6},
    NamedNumber{"radiusButton", 8},
    NamedNumber{"radiusBox", 10},
    NamedNumber{"radiusCard", 12},
    NamedNumber{"radiusLarge", 14},
    NamedNumber{"radiusPanel", 16},
    NamedNumber{"spacingTight", 4},
    NamedNumber{"spacingSmall", 8},
    NamedNumber{"spacingMedium", 10},
    NamedNumber{"spacing", 12},
    NamedNumber{"spacingLarge", 15},
    NamedNumber{"spacingWide", 16},
    NamedNumber{"margin", 18},
    NamedNumber{"sheetPadding", 20},
    NamedNumber{"focusWidth", 2},
    NamedNumber{"caption2Size", 10},
    NamedNumber{"captionSize", 11},
    NamedNumber{"calloutSize", 12},
    NamedNumber{"bodySize", 13},
    NamedNumber{"titleSize", 16},
    NamedNumber{"headlineSize", 20},
    NamedNumber{"englishFieldSize", 23},
    NamedNumber{"russianFieldSize", 20},
    NamedNumber{"subheadlineSize", 15},
    NamedNumber{"statValueSize", 22},
    NamedNumber{"reviewTermSize", 31},
    NamedNumber{"reviewAnswerSize", 23},
    NamedNumber{"panelTermSize", 20},
    NamedNumber{"panelQuerySize", 18},
    NamedNumber{"panelTranslationSize", 17},
};

} // namespace

Theme::Theme(DesktopColorScheme* desktop, QObject* parent) : QQmlPropertyMap(this, parent), m_desktop(desktop)
{
    for (const NamedNumber& number : numbers) {
        insert(QLatin1StringView(number.name), number.value);
    }
    if (m_desktop) {
        connect(m_desktop, &DesktopColorScheme::prefersDarkChanged, this, &Theme::apply);
    }
    apply();
}

void Theme::setAppearance(const QString& appearance)
{
    const QString chosen = appearance == light || appearance == dark_ ? appearance : system;
    if (chosen == m_appearance) {
        return;
    }
    m_appearance = chosen;
    emit appearanceChanged();
    apply();
}

void Theme::apply()
{
    const bool dark = m_appearance == dark_   ? true
                      : m_appearance == light ? false
                      : m_desktop             ? m_desktop->prefersDark()
                                              : false;
    if (dark == m_dark && contains(QStringLiteral("orange"))) {
        return;
    }
    m_dark = dark;
    QVariantHash values;
    for (const NamedColour& colour : colours) {
        values.insert(QLatin1StringView(colour.name),
                      QColor(QLatin1StringView(dark ? colour.dark : colour.light)));
    }
    insert(values);
    emit darkChanged();
}

QColor Theme::colour(const QString& name) const
{
    return value(name).value<QColor>();
}

QStringList Theme::colourNames()
{
    QStringList names;
    for (const NamedColour& colour : colours) {
        names.append(QLatin1StringView(colour.name));
    }
    return names;
}

void Theme::publish(QQmlEngine& engine, Theme* theme)
{
    theme->setParent(&engine);
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    static const bool registered = [] {
        qmlRegisterSingletonType<Theme>(
            "Lexorin.Theme", 1, 0, "Theme", [](QQmlEngine* qmlEngine, QJSEngine*) {
                return qmlEngine->findChild<Theme*>(QString(), Qt::FindDirectChildrenOnly);
            });
        return true;
    }();
    Q_UNUSED(registered);
}
