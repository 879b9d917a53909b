/*
 * Keeps one process-wide map from widget type names to factories and passes each operation on an
 * editor to the factory found there. The constructor fills the map with the built-in types and
 * their aliases, and later registrations change that same map. The static functions fetch the
 * single instance, look the name up and forward the call. The widget operations refuse an empty
 * type name before the lookup, and bad input is reported through the shared assertion helper with
 * the line of the failing test.
 */
#include "ui/WidgetBuilder.h"

#include "ui/IWidgetFactory.h"
#include "ui/widget/ClauseLineWidgetFactories.h"
#include "ui/widget/CompoundWidgetFactories.h"
#include "ui/widget/ScalarWidgetFactories.h"

#include "plugin/Argument.h"
#include "util/Assert.h"
#include "util/VornUIError.h"

#include <new>

namespace ui {

namespace {

// The line comes from the caller, so a report points at the test that failed and not at this
// helper.
void check(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, QStringLiteral(__FILE__), line, message);
}

void checkType(const QString& type, int line)
{
    check(!type.isEmpty(), line, QStringLiteral("Invalid widget type"));
}

// A factory the registry holds; running out of memory here is an error of its own.
template<typename Factory, typename... Arguments>
std::shared_ptr<IWidgetFactory> makeFactory(Arguments&&... arguments)
{
    // Only a failed allocation is translated; any other exception from a factory's constructor
    // passes through unchanged.
    try {
        return std::make_shared<Factory>(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
    }
}

} // namespace

IWidgetFactory::~IWidgetFactory() = default;

// Does nothing by default, so a factory without options of its own need not override it.
void IWidgetFactory::configure(QWidget*, const QString&, const QVariant&) {}

WidgetBuilder::WidgetBuilder()
{
    using namespace widget;
    const auto add = [this](const QString& type, const std::shared_ptr<IWidgetFactory>& factory) {
        m_factories.insert(type, factory);
    };
    // Copies the pointer stored under the other name at this moment, so that name has to be added
    // first; otherwise a null factory would be stored.
    const auto alias = [this](const QString& type, const QString& of) {
        m_factories.insert(type, m_factories.value(of));
    };
    add(QStringLiteral("int"), makeFactory<IntWidgetFactory>());
    add(QStringLiteral("float"), makeFactory<FloatWidgetFactory>());
    alias(QStringLiteral("ChoiceValue"), QStringLiteral("float"));
    add(QStringLiteral("combo"), makeFactory<ComboWidgetFactory>());
    add(QStringLiteral("table"), makeFactory<TableWidgetFactory>());
    add(QStringLiteral("string"), makeFactory<StringWidgetFactory>());
    alias(QStringLiteral("name"), QStringLiteral("string"));
    add(QStringLiteral("text"), makeFactory<TextWidgetFactory>());
    add(QStringLiteral("bool"), makeFactory<BoolWidgetFactory>());
    alias(QStringLiteral("boolean"), QStringLiteral("bool"));
    alias(QStringLiteral("flag"), QStringLiteral("bool"));
    // "path" and "filename" are two objects of one factory class that differ only in this flag, so
    // each alias below has to pick the right one.
    add(QStringLiteral("path"), makeFactory<PathWidgetFactory>(false));
    add(QStringLiteral("filename"), makeFactory<PathWidgetFactory>(true));
    alias(QStringLiteral("combo_path"), QStringLiteral("path"));
    alias(QStringLiteral("combo_file"), QStringLiteral("filename"));
    add(QStringLiteral("datetime"), makeFactory<DateTimeWidgetFactory>());
    add(QStringLiteral("list"), makeFactory<ListWidgetFactory>());
    add(QStringLiteral("selectorString"), makeFactory<SelectorStringWidgetFactory>());
    add(QStringLiteral("reservations"), makeFactory<ReservationsWidgetFactory>());
    add(QStringLiteral("requirements"), makeFactory<RequirementsWidgetFactory>());
}

std::shared_ptr<WidgetBuilder> WidgetBuilder::instance()
{
    // Built on the first call and then shared. Plain new is used because the constructor is
    // private and std::make_shared could not reach it.
    static const std::shared_ptr<WidgetBuilder> builder(new WidgetBuilder);
    return builder;
}

std::shared_ptr<IWidgetFactory> WidgetBuilder::checkedFactory(const QString& type) const
{
    // An unknown name yields a null pointer here, which the check reports; callers use the result
    // without testing it again.
    const std::shared_ptr<IWidgetFactory> found = m_factories.value(type);
    check(found != nullptr, __LINE__, QStringLiteral("Non existent widget type '%1'").arg(type));
    return found;
}

QWidget* WidgetBuilder::build(const QString& type,
                              const std::shared_ptr<plugin::Argument>& argument, QWidget* parent)
{
    checkType(type, __LINE__);
    // Has to come before the lookup check: the messages below call argument->name() while they are
    // put together, which happens even when the checks pass.
    check(argument != nullptr, __LINE__, QStringLiteral("Invalid argument"));
    // Looked up directly instead of through checkedFactory so that the message can also name the
    // argument.
    const std::shared_ptr<IWidgetFactory> found = instance()->m_factories.value(type);
    check(found != nullptr, __LINE__,
          QStringLiteral("No such widget type '%1' for argument '%2'").arg(type, argument->name()));
    QWidget* widget = found->create(argument, parent);
    check(widget != nullptr, __LINE__,
          QStringLiteral("Invalid widget created for argument '%1' of type '%2'")
              .arg(argument->name(), type));
    return widget;
}

QVariant WidgetBuilder::getValue(const QString& type, QWidget* widget)
{
    checkType(type, __LINE__);
    // Tested before the lookup, so a null widget is reported even when the type has no factory.
    check(widget != nullptr, __LINE__, QStringLiteral("Invalid widget"));
    const std::shared_ptr<IWidgetFactory> found = instance()->m_factories.value(type);
    if (!found)
        return QStringLiteral("Invalid");
    return found->getValue(widget);
}

Qt::Alignment WidgetBuilder::labelAlignment(const QString& type)
{
    checkType(type, __LINE__);
    return instance()->checkedFactory(type)->labelAlignment();
}

void WidgetBuilder::link(const QString& type, QWidget* target, QWidget* source,
                         plugin::Argument* argument)
{
    // Only the type is checked here; the widgets and the argument reach the factory as they were
    // given.
    checkType(type, __LINE__);
    instance()->checkedFactory(type)->link(target, source, argument);
}

void WidgetBuilder::connect(const QString& type, plugin::Argument* argument, QWidget* widget)
{
    checkType(type, __LINE__);
    instance()->checkedFactory(type)->connect(argument, widget);
}

bool WidgetBuilder::setValue(const QString& type, QWidget* widget, const QString& text, bool exact)
{
    checkType(type, __LINE__);
    // The type is resolved before the widget is tested, so with both wrong the type is the one
    // reported.
    const std::shared_ptr<IWidgetFactory> found = instance()->checkedFactory(type);
    check(widget != nullptr, __LINE__, QStringLiteral("Invalid widget"));
    return found->setValue(widget, text, exact);
}

void WidgetBuilder::configure(const QString& type, QWidget* widget, const QString& name,
                              const QVariant& value)
{
    checkType(type, __LINE__);
    const std::shared_ptr<IWidgetFactory> found = instance()->checkedFactory(type);
    check(widget != nullptr, __LINE__, QStringLiteral("Invalid widget"));
    found->configure(widget, name, value);
}

bool WidgetBuilder::hasFactory(const QString& type)
{
    return instance()->m_factories.contains(type);
}

std::shared_ptr<IWidgetFactory> WidgetBuilder::factory(const QString& type)
{
    // Gives a null pointer for an unknown name instead of an assertion, so callers have to test
    // the result.
    return instance()->m_factories.value(type);
}

void WidgetBuilder::registerFactory(const QString& type,
                                    const std::shared_ptr<IWidgetFactory>& factory)
{
    // Aliases made earlier hold their own pointer and keep the old factory: replacing "float"
    // leaves "ChoiceValue" with the one it was given at the start.
    instance()->m_factories.insert(type, factory);
}

void WidgetBuilder::registerAlias(const QString& alias, const QString& type)
{
    // The name must already have a factory. Since the factory itself is stored, an alias of an
    // alias works and does not depend on the middle name afterwards.
    instance()->m_factories.insert(alias, instance()->checkedFactory(type));
}

} // namespace ui
