#pragma once

#include <nlohmann/json.hpp>

namespace quillfern {

// nlohmann's own document builder with a limit on nesting: copying, comparing or writing a value
// recurses once per level, so a deeper document from outside would run out of stack later.
template <typename Json>
class BoundedJsonBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    BoundedJsonBuilder(Json& result, int max_depth) : Base(result, false), max_depth_(max_depth) {}

    bool too_deep = false;

    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

protected:
    int depth() const { return depth_; }

private:
    bool enter() {
        too_deep = ++depth_ > max_depth_;
        return !too_deep;
    }
    int max_depth_;
    int depth_ = 0;
};

}  // namespace quillfern
