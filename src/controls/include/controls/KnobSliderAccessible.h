#pragma once
// What a screen reader sees of a KnobSlider: a slider whose value it can read and set.

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class KnobSlider;

// Role Slider with the Value interface over the slider's minimum, maximum, value and single
// step. A value set through it moves the slider as a key press and its release would:
// changed, then released, so what the slider drives follows.
class KnobSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit KnobSliderAccessible(KnobSlider* slider);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    // The knob is part of the slider, not a control of its own.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    // Registers the factory that gives every KnobSlider this interface; safe to call often.
    static void installFactory();

private:
    KnobSlider* slider() const;
};
