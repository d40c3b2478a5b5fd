/*
 * Keeps a tree of nodes owned by the view's root list and by each node's children, counted and
 * indexed depth first with each node before its subtree. Every change of the nodes goes through
 * NodeChanged, which holds the notice while a BeginUpdate is open; the last matching EndUpdate
 * sends one. The selection is a plain pointer into the tree, dropped by Clear before the nodes it
 * could point at are freed.
 */
#include "platform/ui/TreeView.h"

namespace ui {

namespace {

int CountNodes(const std::vector<std::unique_ptr<TreeNode>>& nodes) {
  int n = 0;
  // Each node counts itself plus its whole subtree; an empty list gives 0.
  for (const auto& node : nodes) n += 1 + CountNodes(node->Children());
  return n;
}

// The node `index` places after the start of `nodes`, depth first; `index` is
// decreased by the nodes passed.
TreeNode* NodeAt(const std::vector<std::unique_ptr<TreeNode>>& nodes, int& index) {
  // With roots A (children A1, A2) and B, index 3 passes A, A1 and A2, leaving 0, and returns B.
  for (const auto& node : nodes) {
    if (index == 0) return node.get();
    --index;
    if (TreeNode* found = NodeAt(node->Children(), index)) return found;
  }
  return nullptr;
}

}  // namespace

void TreeNode::SetText(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  tree_->NodeChanged();
}

int TreeNode::Index() const {
  const auto& siblings = parent_ ? parent_->children_ : tree_->roots_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  // -1 when this node is not found among the siblings its links name.
  return -1;
}

int TreeNode::AbsoluteIndex() const {
  // Every node before this one among its siblings, with their subtrees, then
  // the same for the parent.
  int index = 0;
  const TreeNode* node = this;
  while (node) {
    const auto& siblings = node->parent_ ? node->parent_->children_ : tree_->roots_;
    for (const auto& s : siblings) {
      if (s.get() == node) break;
      // For A2 in the tree above: A1 adds 1, then the parent adds 1 more and A is first among the
      // roots, giving 2.
      index += 1 + CountNodes(s->children_);
    }
    node = node->parent_;
    // The parent itself comes before the node, so each ancestor level adds one.
    if (node) ++index;
  }
  return index;
}

bool TreeNode::Selected() const { return tree_->Selected() == this; }

TreeView::~TreeView() = default;

TreeNode& TreeView::AddNode(std::string text) {
  roots_.push_back(std::unique_ptr<TreeNode>(new TreeNode(this, nullptr, std::move(text))));
  NodeChanged();
  return *roots_.back();
}

TreeNode& TreeView::AddChildNode(TreeNode& parent, std::string text) {
  if (parent.tree_ != this) throw std::invalid_argument("the node is not one of " + Name());
  parent.children_.push_back(std::unique_ptr<TreeNode>(new TreeNode(this, &parent, std::move(text))));
  NodeChanged();
  return *parent.children_.back();
}

void TreeView::Clear() {
  const bool hadSelection = selected_ != nullptr;
  // Cleared before the nodes are destroyed so the pointer never dangles; Changed fires but
  // OnChange does not.
  selected_ = nullptr;
  roots_.clear();
  NodeChanged();
  if (hadSelection) Changed(Property::Selected);
}

void TreeView::NodeChanged() {
  // The change is remembered, not lost, and told once at the last EndUpdate.
  if (updating_ > 0) {
    nodesChanged_ = true;
    return;
  }
  Changed(Property::Nodes);
}

void TreeView::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored; inner ones only decrease the count.
  if (updating_ == 0 || --updating_ > 0 || !nodesChanged_) return;
  nodesChanged_ = false;
  Changed(Property::Nodes);
}

int TreeView::Count() const { return CountNodes(roots_); }

TreeNode& TreeView::Item(int absoluteIndex) const {
  int index = absoluteIndex;
  // A negative index is rejected before the walk; one past the last node makes NodeAt return null.
  TreeNode* node = absoluteIndex < 0 ? nullptr : NodeAt(roots_, index);
  if (!node) throw std::out_of_range("no node " + std::to_string(absoluteIndex) + " in " + Name());
  return *node;
}

void TreeView::SetSelected(TreeNode* node) {
  // A node of another tree throws before anything changes; null is allowed and clears the
  // selection.
  if (node && node->tree_ != this) throw std::invalid_argument("the node is not one of " + Name());
  if (selected_ == node) return;
  selected_ = node;
  Changed(Property::Selected);
  // Observers hear Changed first, then OnChange with the new node.
  if (OnChange) OnChange(*this, node);
}

// Each generated setter notifies only when the value really changes.
#define UI_TREE_SETTER(Setter, member)  \
  void TreeView::Setter(bool value) {   \
    if (member == value) return;        \
    member = value;                     \
    Changed(Property::Appearance);      \
  }
UI_TREE_SETTER(SetReadOnly, readOnly_)
UI_TREE_SETTER(SetRowSelect, rowSelect_)
UI_TREE_SETTER(SetShowLines, showLines_)
UI_TREE_SETTER(SetShowRoot, showRoot_)
UI_TREE_SETTER(SetHideSelection, hideSelection_)
#undef UI_TREE_SETTER

void TreeView::SetIndent(int value) {
  if (indent_ == value) return;
  indent_ = value;
  Changed(Property::Appearance);
}

}  // namespace ui
