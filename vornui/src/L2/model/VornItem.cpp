/*
 * Holds one tree row: its cells, owning handles to its children, a weak link to its parent and the
 * record it shows. Changes to the child list mark the row's leaf count stale, and leafCount()
 * recounts when next asked. setElement() passes a new record through listRecordOf(), which for a
 * job refreshes the row's own record instead of taking the incoming one, and then carries the old
 * estimate and average into both record and cells. Edits outside the valid range return false and
 * leave the row as it was.
 */
#include "model/VornItem.h"

#include "model/TimeReadings.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/TextPool.h"
#include "supervisor/record/VornJob.h"

namespace type {

namespace {

constexpr int ETA_COLUMN = type::list::kJobEtaColumn;
constexpr int AVERAGE_COLUMN = type::list::kJobAverageColumn;
const QString& ITEM_UNSET_TEXT = type::list::kUnsetText;

} // namespace

VornItem::VornItem(const QVector<QVariant>& columnValues, const Ptr& parent)
    : m_columnValues(columnValues)
    , m_parent(parent)
{
    // A group has a key in column 0 and nothing in column 1, so {"high", invalid} is one and a
    // single-column row is not. This is settled at construction; later setData() calls do not
    // change it.
    m_group = m_columnValues.size() > 1 && m_columnValues.at(0).isValid() &&
              !m_columnValues.at(1).isValid();
}

VornItem::~VornItem()
{
    m_children.clear();
}

VornItem::Ptr VornItem::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[size_t(row)];
}

QVariant VornItem::data(int column) const
{
    if (column < 0 || column >= columnCount())
        return QVariant();
    return m_columnValues.at(column);
}

// The reference points into this item's cells, so do not keep it across a column insertion or
// removal, or beyond the item's life.
const QVariant& VornItem::valueRef(int column) const
{
    static const QVariant invalid;
    if (column < 0 || column >= columnCount())
        return invalid;
    return m_columnValues.at(column);
}

bool VornItem::setData(int column, const QVariant& value)
{
    if (column < 0 || column >= columnCount())
        return false;
    // An unchanged cell keeps its value, which may share its text with the record.
    QVariant& cell = m_columnValues[column];
    // The type is compared as well because QVariant equality converts: the number 5 equals the
    // text "5", yet replacing one by the other is a real change.
    if (cell.userType() != value.userType() || cell != value)
        cell = value;
    return true;
}

bool VornItem::appendChild(const Ptr& child)
{
    if (!child)
        return false;
    // self() throws when no shared handle owns this item, before the child list is touched. An
    // earlier parent's list is not updated here.
    child->setParent(self());
    m_children.push_back(child);
    markLeafCountStale();
    return true;
}

bool VornItem::insertChildren(int position, int count, int columns)
{
    if (position < 0 || position > childCount() || count < 0)
        return false;
    const Ptr parent = self();
    std::vector<Ptr> inserted;
    inserted.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        inserted.push_back(std::make_shared<VornItem>(QVector<QVariant>(columns), parent));
    m_children.insert(m_children.begin() + position, inserted.begin(), inserted.end());
    markLeafCountStale();
    return true;
}

bool VornItem::removeChildren(int position, int count)
{
    if (position < 0 || count < 0 || position + count > childCount())
        return false;
    m_children.erase(m_children.begin() + position, m_children.begin() + position + count);
    markLeafCountStale();
    return true;
}

void VornItem::removeChild(const Ptr& child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == child.get()) {
            m_children.erase(it);
            markLeafCountStale();
            return;
        }
    }
}

void VornItem::clearChildren()
{
    m_children.clear();
    markLeafCountStale();
}

bool VornItem::insertColumns(int position, int columns)
{
    if (position < 0 || position > columnCount() || columns < 0)
        return false;
    m_columnValues.insert(position, columns, QVariant());
    // The whole subtree is widened to keep its rows in step. A child too narrow for the position
    // refuses by its own check, and the others still go on.
    for (const Ptr& child : m_children)
        child->insertColumns(position, columns);
    return true;
}

bool VornItem::removeColumns(int position, int columns)
{
    if (position < 0 || columns < 0 || position + columns > columnCount())
        return false;
    m_columnValues.remove(position, columns);
    for (const Ptr& child : m_children)
        child->removeColumns(position, columns);
    return true;
}

int VornItem::row() const
{
    const Ptr parent = m_parent.lock();
    if (!parent)
        return 0;
    const auto& siblings = parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return int(i);
    }
    return -1;
}

// A childless item counts itself as 1 unless it is a group, which counts 0; an item with children
// counts just what lies below it.
int VornItem::countLeaves() const
{
    if (m_children.empty())
        return m_group ? 0 : 1;
    int leaves = 0;
    for (const Ptr& child : m_children)
        leaves += child->countLeaves();
    return leaves;
}

int VornItem::leafCount()
{
    if (m_leafCountStale) {
        m_leafCountCache = countLeaves();
        m_leafCountStale = false;
    }
    return m_leafCountCache;
}

void VornItem::shareTextsWithRecord()
{
    const VornJob* job = m_element ? m_element->asJob() : nullptr;
    if (!job)
        return;
    // A batch's cells are texts of their own (the feed's are decoded apart from the record):
    // equal ones are replaced by the record's, so a row holds each text once.
    for (const int column : {list::JobProgress, list::JobStatus, list::JobName, list::JobUser}) {
        if (column >= columnCount())
            break;
        QVariant& cell = m_columnValues[column];
        if (cell.userType() != QMetaType::QString)
            continue;
        QVariant shared = list::jobCell(*job, column);
        // Only an equal text is swapped, so the cell reads the same and its separate buffer can
        // go.
        if (shared.userType() == QMetaType::QString && shared.toString() == cell.toString())
            cell = std::move(shared);
    }
    // Slot texts ("2/8") repeat across rows.
    if (columnCount() > list::JobSlots &&
        m_columnValues.at(list::JobSlots).userType() == QMetaType::QString)
        m_columnValues[list::JobSlots] =
            TextPool::intern(m_columnValues.at(list::JobSlots).toString());
}

// Picks the record the row is to hold. Null, the same record again, or a change that is not from
// one job to another passes straight through; otherwise the row's own or a fresh job record is
// filled from the incoming one.
std::shared_ptr<VornElement> VornItem::listRecordOf(const std::shared_ptr<VornElement>& element)
{
    VornJob* previous = m_element ? m_element->asJob() : nullptr;
    const VornJob* incoming = element ? element->asJob() : nullptr;
    if (!previous || !incoming || previous == incoming)
        return element;
    // A job's newer record (often the feed's full one) updates the row's own record field by
    // field; a record another holder shares is left alone and a small copy takes its place.
    std::shared_ptr<VornJob> target = m_element.use_count() == 1
                                          ? std::static_pointer_cast<VornJob>(m_element)
                                          : std::make_shared<VornJob>();
    // Must be read before the fields are adopted, since target may be the very record previous
    // points to.
    const bool detailed = list::hasDetails(*previous);
    list::adoptListFields(*target, *incoming);
    target->subJobs = incoming->subJobs;
    target->packages = incoming->packages; // from the job's data, a list field
    // The selected job's details stay as fresh as its record; other rows hold none. The feed
    // sends no agenda: the row keeps the one it has.
    target->agenda = !detailed                    ? QVector<VornWork>()
                     : incoming->agenda.isEmpty() ? previous->agenda
                                                  : incoming->agenda;
    target->callbacks = detailed ? incoming->callbacks : QVector<VornCallback>();
    return target;
}

void VornItem::setElement(const std::shared_ptr<VornElement>& element)
{
    // Copied out before listRecordOf() runs, as that may overwrite the record they come from.
    QVariant eta;
    double averageTime = 0;
    if (const VornJob* previous = m_element ? m_element->asJob() : nullptr) {
        eta = previous->eta;
        averageTime = previous->averageTime;
    }
    m_element = listRecordOf(element);
    VornJob* job = m_element ? m_element->asJob() : nullptr;
    // With no earlier job or no estimate yet, the new record's values stand and the cells are left
    // alone; the average is not carried over either.
    if (!eta.isValid() || !job)
        return;

    bool isNumber = false;
    const double etaSeconds = eta.toDouble(&isNumber);
    // The record keeps the raw number and the cell its reading: 90.5 stays 90.5 in the record and
    // shows as a span of 90 seconds. Zero, a negative number or plain text resets both to the
    // unset text.
    if (isNumber && etaSeconds > 0) {
        if (columnCount() > ETA_COLUMN)
            m_columnValues[ETA_COLUMN] = model::spanText(qint64(etaSeconds));
        job->eta = eta;
    } else {
        if (columnCount() > ETA_COLUMN)
            m_columnValues[ETA_COLUMN] = ITEM_UNSET_TEXT;
        job->eta = ITEM_UNSET_TEXT;
    }
    // Unlike the estimate, a missing average is 0 in the record and the unset text in the cell.
    if (averageTime > 0) {
        if (columnCount() > AVERAGE_COLUMN)
            m_columnValues[AVERAGE_COLUMN] = model::spanText(qint64(averageTime));
        job->averageTime = averageTime;
    } else {
        if (columnCount() > AVERAGE_COLUMN)
            m_columnValues[AVERAGE_COLUMN] = ITEM_UNSET_TEXT;
        job->averageTime = 0;
    }
}

} // namespace type
