-- A trade delivers what each side saw when it was proposed. On insert the database pins both
-- entries: a digest of each one's data, and the data itself for the trade's card; execute_trade
-- fails a trade whose entry was rewritten since. Trades proposed before this carry no pins and
-- are performed as before.

alter table public.trades
  add column offered_data json,
  add column offered_data_sha256 text,
  add column requested_data json,
  add column requested_data_sha256 text;

-- The creature, not its place: the box it sits in (kept in the record too) may change, and jsonb's
-- own text form makes the digest blind to key order and spacing.
create function private.entry_digest(data json) returns text
language sql stable set search_path = '' as $$
  select encode(sha256(convert_to((case when json_typeof(data) = 'object' then data::jsonb - 'boxId'
                                       else data::jsonb end)::text, 'UTF8')), 'hex')
$$;

-- Filled by the database whatever the insert names: the client may not write these columns.
create function private.pin_trade_entries() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  select e.data, private.entry_digest(e.data) into new.offered_data, new.offered_data_sha256
    from public.vault_entries e where e.id = new.from_entry_id and e.user_id = new.from_user;
  select e.data, private.entry_digest(e.data) into new.requested_data, new.requested_data_sha256
    from public.vault_entries e where e.id = new.to_entry_id and e.user_id = new.to_user;
  return new;
end
$$;
revoke all on function private.entry_digest(json), private.pin_trade_entries() from public, anon, authenticated;

create trigger trades_pin_entries before insert on public.trades
  for each row execute function private.pin_trade_entries();

-- As before, and also failed (answering false, moving nothing) when either entry's data no
-- longer matches its pin.
create or replace function public.execute_trade(trade_id uuid) returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  t public.trades%rowtype;
  from_owner uuid;
  to_owner uuid;
  from_digest text;
  to_digest text;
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
  select e.user_id, private.entry_digest(e.data) into from_owner, from_digest
    from public.vault_entries e where e.id = t.from_entry_id;
  select e.user_id, private.entry_digest(e.data) into to_owner, to_digest
    from public.vault_entries e where e.id = t.to_entry_id;

  if from_owner is distinct from t.from_user or to_owner is distinct from t.to_user
     or (t.offered_data_sha256 is not null and from_digest is distinct from t.offered_data_sha256)
     or (t.requested_data_sha256 is not null and to_digest is distinct from t.requested_data_sha256)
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
