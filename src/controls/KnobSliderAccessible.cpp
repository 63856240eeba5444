#include "controls/KnobSliderAccessible.h"

#include "controls/KnobSlider.h"

namespace {

QAccessibleInterface* knobSliderFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("KnobSlider")) {
        if (auto* slider = qobject_cast<KnobSlider*>(object))
            return new KnobSliderAccessible(slider);
    }
    return nullptr;
}

} // namespace

KnobSliderAccessible::KnobSliderAccessible(KnobSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider)
{
}

KnobSlider* KnobSliderAccessible::slider() const { return static_cast<KnobSlider*>(widget()); }

void* KnobSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString KnobSliderAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return QString::number(slider()->value());
    return QAccessibleWidget::text(t);
}

int KnobSliderAccessible::childCount() const { return 0; }

QAccessibleInterface* KnobSliderAccessible::child(int) const { return nullptr; }

int KnobSliderAccessible::indexOfChild(const QAccessibleInterface*) const { return -1; }

QVariant KnobSliderAccessible::currentValue() const { return slider()->value(); }

void KnobSliderAccessible::setCurrentValue(const QVariant& value)
{
    KnobSlider* s = slider();
    bool ok = false;
    const int wanted = value.toInt(&ok);
    // A disabled slider takes no input from anyone.
    if (!ok || !s->isEnabled())
        return;
    s->changeValue(wanted);
    emit s->released(s);
}

QVariant KnobSliderAccessible::maximumValue() const { return slider()->maximum(); }

QVariant KnobSliderAccessible::minimumValue() const { return slider()->minimum(); }

QVariant KnobSliderAccessible::minimumStepSize() const { return slider()->singleStep(); }

void KnobSliderAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(knobSliderFactory);
        return true;
    }();
    (void)installed;
}
