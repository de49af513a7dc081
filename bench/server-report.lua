-- wrk script: score reports from the players whose tokens are in the file given as the first
-- argument. The second argument picks the scores:
--   random  uniform in 0..1000000, so that fewer and fewer reports beat a player's best
--   rising  every report a new best for its player (each thread has players of its own)
-- The third argument is wrk's thread count (-t).
local next_id = 1

function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
end

function init(args)
  local all = {}
  for line in io.lines(args[1]) do all[#all + 1] = line end
  mode = args[2] or "random"
  mine = {}
  if mode == "rising" then
    -- Thread k reports for every count-th player only, so its rising counter is each one's best.
    for i = id, #all, tonumber(args[3]) or 4 do mine[#mine + 1] = all[i] end
  else
    mine = all
  end
  math.randomseed(id * 7919)
  i = math.random(#mine)
  n = 0
end

function request()
  i = i % #mine + 1
  n = n + 1
  local score
  if mode == "rising" then score = n else score = math.random(0, 1000000) end
  return wrk.format("POST", "/v1/boards/endless/scores",
    { ["Authorization"] = "Bearer " .. mine[i], ["Content-Type"] = "application/json" },
    '{"score":' .. score .. '}')
end
