-- Performs a pending trade for its recipient: swaps the two entries' owners and answers true,
-- or marks the trade failed and answers false when an entry left its side or the two are no
-- longer friends. Raises (changing nothing) unless the caller is the recipient of a pending trade.
create function public.execute_trade(trade_id uuid) returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  t public.trades%rowtype;
  from_owner uuid;
  to_owner uuid;
begin
  select * into t from public.trades where id = execute_trade.trade_id for update;
  if not found or auth.uid() is null or t.to_user <> auth.uid() then
    raise exception 'Trade not found.';
  end if;
  if t.status <> 'pending' then
    raise exception 'Trade is not pending.';
  end if;

  -- Both entries locked in one order, so two trades over the same entries cannot deadlock.
  perform 1 from public.vault_entries e
    where e.id in (t.from_entry_id, t.to_entry_id) order by e.id for update;
  select e.user_id into from_owner from public.vault_entries e where e.id = t.from_entry_id;
  select e.user_id into to_owner from public.vault_entries e where e.id = t.to_entry_id;

  if from_owner is distinct from t.from_user or to_owner is distinct from t.to_user
     or not exists (
       select 1 from public.friendships f
       where f.status = 'accepted'
         and f.user_a = least(t.from_user, t.to_user) and f.user_b = greatest(t.from_user, t.to_user)) then
    update public.trades set status = 'failed', completed_at = now() where id = t.id;
    return false;
  end if;

  -- Each entry lands in its new owner's first box, or keeps its box id when the owner has none.
  update public.vault_entries e set user_id = t.to_user, updated_at = now(),
    box_id = coalesce((select b.id from public.vault_boxes b where b.user_id = t.to_user
                       order by b.created_at, b.id limit 1), e.box_id)
    where e.id = t.from_entry_id;
  update public.vault_entries e set user_id = t.from_user, updated_at = now(),
    box_id = coalesce((select b.id from public.vault_boxes b where b.user_id = t.from_user
                       order by b.created_at, b.id limit 1), e.box_id)
    where e.id = t.to_entry_id;
  update public.trades set status = 'completed', completed_at = now() where id = t.id;
  return true;
end
$$;
revoke all on function public.execute_trade(uuid) from public, anon, authenticated;
grant execute on function public.execute_trade(uuid) to authenticated;
