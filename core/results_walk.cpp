#include "core/results_walk.h"

#include <memory>
#include <unordered_set>

#include "core/result_paths.h"

namespace app {

std::u16string FileNodeInfo::DisplayFolder() const { return RemoveMadeUpFolders(folderPath); }

namespace {

// What a folder on the stack is to the Recycle Bin.
enum class BinRole { None, Bin, UserFolder };

struct Frame {
    SNAPSHOT_ENTRY* dir;
    int32_t index;
    std::u16string path;
    BinRole role = BinRole::None;
    std::shared_ptr<RecycleFolder> pairing;  // a user folder: its "$R"/"$I" pairs
    bool inRecycled = false;                 // inside a recycled "$R" folder
    bool liveOffered = false;                // live files here are offered (TYPE_RECYCLED)
    const RecycleInfo* place = nullptr;      // a recycled folder: its original place
    const RecycleInfo* within = nullptr;     // the place of the recycled folder this is in
};

bool HasChildren(const SNAPSHOT_ENTRY* e) {
    return e->isDirectory && e->children && e->children != CHILDREN_MARK && e->childCount > 0;
}

// How one child of the folder on top of the stack is shown and offered.
struct ChildView {
    const RecycleInfo* place = nullptr;   // a paired recycled entry
    const RecycleInfo* within = nullptr;  // the recycled folder the entry is in
    bool record = false;                  // a bin record: never offered
    bool liveOffered = false;             // offered although live
};

class Walk {
public:
    Walk(const WalkOptions& options, const WalkCallbacks& callbacks, int32_t& nodeCounter)
        : options_(options),
          callbacks_(callbacks),
          nodeCounter_(nodeCounter),
          recycledChosen_(TypeChosen(options.typeSelection, TYPE_RECYCLED)) {}

    // Whether one child, whose path is known, is offered, and the offer.
    void Consider(CHILD_LINK* link, const std::u16string& path, const ChildView& view) {
        const RecycleInfo* place = view.place;
        SNAPSHOT_ENTRY* entry = link->entry;
        const WCHAR* name = place ? place->name.c_str() : link->name->name ? link->name->name : u"";
        int32_t chance = entry->chance;
        if (!IsDeleted(*entry) && !entry->isDirectory) {
            // A live file's data are its own.
            if (view.liveOffered) {
                if (chance == CHANCE_UNRATED) chance = CHANCE_EXCELLENT;
            } else if (recycledChosen_) {
                return;  // the snapshot holds every live file; only the bin's are wanted
            }
        }
        // With every chance, deleted files the rating never reached are offered too.
        bool unrated = chance == CHANCE_UNRATED && !entry->isDirectory && IsDeleted(*entry);
        bool candidate = chance == CHANCE_EXCELLENT || chance == CHANCE_GOOD ||
                         (options_.allChances && (chance == CHANCE_POOR || chance == CHANCE_NONE || unrated));
        if (callbacks_.rated && chance >= CHANCE_EXCELLENT && chance <= CHANCE_NONE) {
            callbacks_.rated(RemoveMadeUpFolders(path), name, chance);
        }
        if (!candidate) {
            if (callbacks_.passedOver && (chance == CHANCE_POOR || chance == CHANCE_NONE) &&
                PassesTypeSelection(name, options_.typeSelection) &&
                (!options_.listOnce || passed_.insert(entry).second))
                callbacks_.passedOver(chance);
            return;
        }
        if (!PassesTypeSelection(name, options_.typeSelection)) return;
        if (options_.listOnce && !offered_.insert(entry).second) return;
        FileNodeInfo node;
        node.folderPath = path;
        node.link = link;
        node.number = ++nodeCounter_;
        node.chance = chance;
        if (place) {
            node.recycled = true;
            node.shownName = place->name;
            node.deleted = place->deleted;
        } else if (view.within) {
            // What a recycled folder held went to the bin with it.
            node.recycled = true;
            node.deleted = view.within->deleted;
        }
        if (callbacks_.result) callbacks_.result(node);
    }

    ChildView View(const Frame& frame, const CHILD_LINK* link) const {
        ChildView view;
        if (frame.pairing) {
            view.place = frame.pairing->PlaceOf(link);
            view.record = frame.pairing->IsRecord(link);
        }
        view.within = frame.place ? frame.place : frame.within;
        view.liveOffered =
            recycledChosen_ && (frame.liveOffered || (frame.pairing && frame.pairing->IsRecycledEntry(link)));
        return view;
    }

    // The folder path of a paired recycled entry: its original folder below the start.
    std::u16string PlacePath(const RecycleInfo& place) const { return startFolder_ + place.folder; }

    bool Run(SNAPSHOT_ENTRY* root, std::u16string_view startFolder) {
        if (!root) return true;
        startFolder_ = std::u16string(startFolder);
        reader_ = options_.recycleRecords ? options_.recycleRecords : RegisteredEntryBytes(root);
        std::vector<Frame> stack;
        stack.push_back({root, 0, std::u16string(startFolder)});
        walked_.insert(root);
        while (!stack.empty()) {
            size_t top = stack.size() - 1;
            SNAPSHOT_ENTRY* dir = stack[top].dir;
            int32_t count = HasChildren(dir) ? dir->childCount : 0;
            if (stack[top].index >= count) {
                // The directory is done; now the directory entry itself is considered
                // under its own path, as its parent's current child.
                std::u16string donePath = std::move(stack[top].path);
                ChildView view = ViewOfParentChild(stack);
                stack.pop_back();
                if (stack.empty()) break;
                Frame& parent = stack.back();
                Consider(&parent.dir->children[parent.index], donePath, view);
                ++parent.index;
                continue;
            }
            if (callbacks_.stopRequested && callbacks_.stopRequested()) return false;
            int32_t i = stack[top].index;
            if (top == 0 && callbacks_.rootProgress)
                callbacks_.rootProgress(float(i) / float(count) * 100.0f);
            CHILD_LINK* link = &dir->children[i];
            if (!link->entry || !link->name) {
                ++stack[top].index;
                continue;
            }
            SNAPSHOT_ENTRY* entry = link->entry;
            ChildView view = View(stack[top], link);
            if (view.record) binRecords_.insert(entry);
            if (binRecords_.count(entry)) {
                // Met again in the deleted-files folder, it is still not a person's file.
                ++stack[top].index;
                continue;
            }
            if (entry->isDirectory) {
                const WCHAR* name = link->name->name ? link->name->name : u"";
                std::u16string path =
                    view.place ? PlacePath(*view.place) + view.place->name : stack[top].path + name;
                path += u'/';
                if (HasChildren(entry) && walked_.insert(entry).second) {
                    if (callbacks_.folderEntered) callbacks_.folderEntered(*link);
                    Frame frame{entry, 0, std::move(path)};
                    if (stack[top].role == BinRole::Bin) {
                        frame.role = BinRole::UserFolder;
                        frame.pairing = std::make_shared<RecycleFolder>(*entry, reader_);
                    } else if (stack[top].role == BinRole::None && !stack[top].inRecycled &&
                               IsRecycleBinName(name, IsDeleted(*entry))) {
                        frame.role = BinRole::Bin;
                    }
                    frame.inRecycled = stack[top].inRecycled ||
                                       (stack[top].pairing && stack[top].pairing->IsRecycledEntry(link));
                    frame.liveOffered = view.liveOffered;
                    frame.place = view.place;
                    frame.within = view.within;
                    stack.push_back(std::move(frame));
                    continue;
                }
                Consider(link, path, view);
            } else {
                Consider(link, view.place ? PlacePath(*view.place) : stack[top].path, view);
            }
            ++stack[top].index;
        }
        return true;
    }

private:
    // The view of the folder on top of the stack as its parent's current child.
    ChildView ViewOfParentChild(const std::vector<Frame>& stack) const {
        if (stack.size() < 2) return {};
        const Frame& parent = stack[stack.size() - 2];
        return View(parent, &parent.dir->children[parent.index]);
    }

    const WalkOptions& options_;
    const WalkCallbacks& callbacks_;
    int32_t& nodeCounter_;
    const bool recycledChosen_;
    std::u16string startFolder_;
    EntryBytesReader reader_;
    std::unordered_set<const SNAPSHOT_ENTRY*> walked_;
    std::unordered_set<const SNAPSHOT_ENTRY*> offered_;
    std::unordered_set<const SNAPSHOT_ENTRY*> passed_;      // left out for their chance (listOnce)
    std::unordered_set<const SNAPSHOT_ENTRY*> binRecords_;  // the bin's "$I" records met so far
};

}  // namespace

bool WalkResults(SNAPSHOT_ENTRY* root, std::u16string_view startFolder, const WalkOptions& options,
                 const WalkCallbacks& callbacks, int32_t& nodeCounter) {
    Walk walk(options, callbacks, nodeCounter);
    return walk.Run(root, startFolder);
}

std::vector<FileNodeInfo> CollectResults(SNAPSHOT_ENTRY* root, std::u16string_view startFolder,
                                         const WalkOptions& options) {
    std::vector<FileNodeInfo> nodes;
    WalkCallbacks callbacks;
    callbacks.result = [&nodes](FileNodeInfo& node) { nodes.push_back(node); };
    int32_t counter = 0;
    WalkResults(root, startFolder, options, callbacks, counter);
    return nodes;
}

}  // namespace app
